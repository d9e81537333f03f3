"""The build of the Python package exhibgen: setuptools, with the project's CMake for the module.

pyproject.toml holds the static metadata. This file holds the package's layout (setuptools 66,
Debian 12's, takes it here without a warning) and the metadata that the project states
elsewhere: the version and the description from project() in CMakeLists.txt, the oldest
Python from find_package(Python3 ...) in python/CMakeLists.txt, the licence from the title of
LICENSE. The one extension, exhibgen._core, is CMake's target exhibgen_python, built with the
project configured as the library alone, so its C++ sources are listed in CMake only.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import setuptools
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def read(path):
    return (ROOT / path).read_text(encoding="utf-8")


def search(pattern, path):
    """The groups of PATTERN's first match in the file PATH, which must have one."""
    match = re.search(pattern, read(path))
    if match is None:
        sys.exit(f"setup.py: {path} has no match for {pattern}")
    return match.groups()


NAME, VERSION, DESCRIPTION = search(
    r'project\(\s*(\w+)\s+VERSION\s+([0-9.]+)\s+DESCRIPTION\s+"([^"]*)"', "CMakeLists.txt")
(CMAKE_MINIMUM,) = search(r"cmake_minimum_required\(\s*VERSION\s+([0-9.]+)", "CMakeLists.txt")
(PYTHON_MINIMUM,) = search(r"find_package\(\s*Python3\s+([0-9.]+)", "python/CMakeLists.txt")
(LICENSE,) = search(r"\A(\S+) License\n", "LICENSE")
if search(r'(?m)^name = "([^"]*)"', "pyproject.toml") != (NAME,):
    sys.exit(f"setup.py: the name in pyproject.toml is not {NAME}, the CMake project's")


def version_tuple(text):
    return tuple(int(part) for part in re.findall(r"[0-9]+", text)[:3])


def cmake_on_path():
    """The cmake on the PATH if it is recent enough for the project, else None."""
    cmake = shutil.which("cmake")
    if cmake is None:
        return None
    try:
        first_line = subprocess.run([cmake, "--version"], capture_output=True, text=True,
                                    check=True).stdout.partition("\n")[0]
    except (OSError, subprocess.CalledProcessError):
        return None
    found = re.search(r"version\s+([0-9.]+)", first_line)
    if found is None or version_tuple(found[1]) < version_tuple(CMAKE_MINIMUM):
        return None
    return cmake


def license_metadata():
    """The licence in the form this setuptools takes: an SPDX expression from setuptools
    77 on, the License field before (Debian 12 has setuptools 66)."""
    if version_tuple(setuptools.__version__) >= (77,):
        return {"license_expression": LICENSE}
    return {"license": LICENSE}


class CMakeExtension(Extension):
    """An extension module that CMake builds as TARGET."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    """Configures the project in the build's temporary folder (again on later builds, which
    then compile only what changed), builds the module's target and copies the module to
    where setuptools packs it."""

    def build_extension(self, ext):
        import pybind11  # a build requirement, there once the build runs

        cmake = cmake_on_path()
        if cmake is None:
            raise RuntimeError(f"building exhibgen needs CMake {CMAKE_MINIMUM} or later on the "
                               "PATH")
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build),
            f"-DCMAKE_BUILD_TYPE={'Debug' if self.debug else 'Release'}",
            "-DEXHIBGEN_PROGRAM=OFF", "-DEXHIBGEN_INSTALL=OFF", "-DEXHIBGEN_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
        ]
        build_target = [cmake, "--build", str(build), "--target", ext.target]
        if self.parallel:
            build_target += ["--parallel", str(self.parallel)]
        elif "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build_target += ["--parallel", str(os.cpu_count() or 1)]
        subprocess.run(configure, check=True)
        subprocess.run(build_target, check=True)

        # python/CMakeLists.txt stages the package, the module included, in python/stage.
        file_name = Path(self.get_ext_filename(ext.name)).name
        built = build / "python" / "stage" / Path(*ext.name.split(".")[:-1]) / file_name
        if not built.is_file():
            raise RuntimeError(f"CMake made no {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        self.mkpath(str(target.parent))
        self.copy_file(str(built), str(target))


setup(
    version=VERSION,
    description=DESCRIPTION,
    python_requires=f">={PYTHON_MINIMUM}",
    **license_metadata(),
    # The package python/exhibgen, whatever modules it holds, with its stubs.
    package_dir={"": "python"},
    packages=setuptools.find_packages("python", include=["exhibgen", "exhibgen.*"]),
    package_data={"exhibgen": ["py.typed", "*.pyi", "*.json"]},
    ext_modules=[CMakeExtension("exhibgen._core", target="exhibgen_python")],
    cmdclass={"build_ext": BuildWithCMake},
    # A CMake build where setuptools finds no usable cmake: a build frontend installs it
    # into the isolated build environment.
    setup_requires=[] if cmake_on_path() else [f"cmake>={CMAKE_MINIMUM}"],
    # setuptools' folders beside the project's CMake builds, not over them.
    options={"build": {"build_base": "build/setuptools"}},
)
