/*
 * Checks the text-file layer over the fake platform. A write statement gathers integers,
 * characters, strings and line ends and hands them to the platform as one write; line ends reach
 * the stream as CR LF. A failed hand-over leaves a pending I/O error, after which only closing
 * acts. Binding strips trailing separators and sends "" and "-" to standard output. Opening tries
 * read-write, then write-only. The at-exit procedure releases every open file and its binding.
 */
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runtime/exit_list.h"
#include "runtime/io_error.h"
#include "support/fake_platform.h"
#include "support/pending_io_error.h"

namespace {

const std::string kOut = "out.txt";

// Passes the length explicitly, so names are not read up to a terminator.
void Bind(Text_file& file, const std::string& name) {
  Bind_name(file, name.data(), static_cast<int32_t>(name.size()));
}

void Open(Text_file& file, const std::string& name) {
  Bind(file, name);
  Open_for_writing(file);
}

// One statement of "hello" and a line end.
void Write_hello(Text_file& file) { Write_items(file, {String_item("hello", 5), Line_end_item()}); }

// Each test starts with standard output freshly opened on the fake, no
// pending error and two prepared variables; whatever it opened is
// released at its end by the at-exit procedure of the text files, as at
// the end of a run.
class Text_file_test : public ::testing::Test {
 protected:
  // The order matters. The pending error is cleared, and the list is run to release leftovers.
  // Standard output is initialised. Then the fake is reset, so counts and streams start empty.
  // "Txtfile" and "Other" are the internal names used in error descriptions before any binding.
  void SetUp() override {
    Clear_pending_io_error();
    Run_exit_list();  // whatever earlier tests left on it
    Initialise_text_output();
    Reset_fake_platform();
    Prepare_text_file(file_, "Txtfile");
    Prepare_text_file(other_, "Other");
  }

  // The error is cleared before release because release keeps a binding while an error is pending.
  void TearDown() override {
    Clear_pending_io_error();
    Release_text_file(file_);
    Release_text_file(other_);
    Run_exit_list();
    Reset_fake_platform();
  }

  // Calls the free Open through "::" because this member hides it.
  void Open(const std::string& name) { ::Open(file_, name); }

  Text_file file_;
  Text_file other_;
};

// Integers.

struct Rendering_case {
  int32_t value;
  const char* text;
};

void PrintTo(const Rendering_case& c, std::ostream* out) { *out << c.value; }

class Integer_rendering : public Text_file_test,
                          public ::testing::WithParamInterface<Rendering_case> {};

// Each value is a single item, including the minimum, whose digits cannot be produced by negating
// it.
TEST_P(Integer_rendering, ShortestDecimalForm) {
  Write_items(Output, {Integer_item(GetParam().value)});
  EXPECT_EQ(Stream(kFake_standard_output), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, Integer_rendering,
                         ::testing::Values(Rendering_case{0, "0"}, Rendering_case{-1, "-1"},
                                           Rendering_case{2147483647, "2147483647"},
                                           Rendering_case{-2147483647 - 1, "-2147483648"},
                                           Rendering_case{7, "7"}, Rendering_case{14, "14"},
                                           Rendering_case{-15, "-15"},
                                           Rendering_case{1000000, "1000000"}));

// Write statements.

TEST_F(Text_file_test, LineEndReachesTheStreamAsCarriageReturnLineFeed) {
  // An empty string plus a line end is still one write of exactly CR LF.
  Write_items(Output, {String_item("", 0), Line_end_item()});
  EXPECT_EQ(Stream(kFake_standard_output), "\r\n");
  EXPECT_EQ(Fake().write_calls, 1);
}

// Each Write_items call is one platform write, with or without a line end. The last two statements
// together give "-12  " and the line end.
TEST_F(Text_file_test, EachStatementIsOneWrite) {
  Open(kOut);
  Write_items(file_, {Integer_item(5), Char_item(' '), Integer_item(5), Line_end_item()});
  EXPECT_EQ(Fake().write_calls, 1);
  Write_items(file_, {Integer_item(-12), Char_item(' ')});
  EXPECT_EQ(Fake().write_calls, 2);
  Write_items(file_, {Char_item(' '), Line_end_item()});
  EXPECT_EQ(Fake().write_calls, 3);
  EXPECT_EQ(Stream(kOut), "5 5\r\n-12  \r\n");
}

TEST_F(Text_file_test, StatementWithoutLineEndIsWrittenAtOnceAndNothingFollows) {
  Write_items(Output, {String_item("name.txt", 8)});
  EXPECT_EQ(Fake().write_calls, 1);
  EXPECT_EQ(Stream(kFake_standard_output), "name.txt");
  // Releasing afterwards writes nothing more, so a statement without a line end is never held
  // back.
  Release_open_files();
  EXPECT_EQ(Fake().write_calls, 1);
  EXPECT_EQ(Stream(kFake_standard_output), "name.txt");
}

TEST_F(Text_file_test, EmptyStringItemWritesNothing) {
  // A zero length writes nothing, whatever text it points at, and records no error.
  Write_items(Output, {String_item("ignored", 0)});
  Write_items(Output, {String_item("ab", 2), String_item("ignored", 0), String_item("c", 1)});
  EXPECT_EQ(Stream(kFake_standard_output), "abc");
  EXPECT_EQ(Pending_io_error.number, 0);
}

TEST_F(Text_file_test, CharItemWritesItsByteUnchanged) {
  // 0xff and NUL pass through unchanged.
  Write_items(Output, {Char_item('\xff'), Char_item('\0'), Char_item('x')});
  EXPECT_EQ(Stream(kFake_standard_output), std::string("\xff\0x", 3));
}

// A statement longer than the buffer reaches the stream whole: the buffer
// is handed over full and the rest follows, through the buffer or directly.
class Long_statement : public Text_file_test, public ::testing::WithParamInterface<int32_t> {};

// With capacity - 4, the prefix "-42 " plus the text fill the buffer exactly before "7" and the
// line end. The other lengths cross one or several buffer boundaries.
TEST_P(Long_statement, ReachesTheStreamWholeAndUnchanged) {
  std::string text(static_cast<size_t>(GetParam()), '\0');
  for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + k % 23);
  Open(kOut);
  Write_items(file_, {Integer_item(-42), Char_item(' '),
                      String_item(text.data(), static_cast<int32_t>(text.size())), Integer_item(7),
                      Line_end_item()});
  EXPECT_EQ(Stream(kOut), "-42 " + text + "7\r\n");
  EXPECT_EQ(Pending_io_error.number, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Long_statement,
                         ::testing::Values(kText_buffer_capacity - 4, kText_buffer_capacity - 3,
                                           kText_buffer_capacity, kText_buffer_capacity + 1,
                                           2 * kText_buffer_capacity - 4, 2 * kText_buffer_capacity,
                                           100000));

TEST_F(Text_file_test, FailureInAnOverlongStatementLeavesItsRestUnwritten) {
  // Three buffers' worth of text. The first write fails, so 466 is recorded after one call and
  // none of the rest reaches the file.
  const std::string text(3 * kText_buffer_capacity, 'x');
  Open(kOut);
  Fake().write_script = {kWrite_failed};
  Write_items(file_,
              {String_item(text.data(), static_cast<int32_t>(text.size())), Line_end_item()});
  EXPECT_EQ(Pending_io_error.number, 466);
  EXPECT_EQ(Fake().write_calls, 1);
  EXPECT_EQ(Stream(kOut), "");
}

// The hand-over to the operating system.

struct Hand_over_case {
  const char* what;
  // Answers the fake gives to successive writes: a count of accepted bytes, 0, or one of the named
  // outcomes. Writes after the script accept everything.
  std::vector<int32_t> script;
  int32_t error;    // pending afterwards
  size_t accepted;  // bytes of "hello" and line end that reached the file
  int32_t calls;
  bool has_os_text;  // only an error other than interruption or no room
};

void PrintTo(const Hand_over_case& c, std::ostream* out) { *out << c.what; }

class Hand_over : public Text_file_test, public ::testing::WithParamInterface<Hand_over_case> {};

// Fake().files is compared with the six bytes "hello" and line feed as handed over, so accepted
// counts are in those bytes.
TEST_P(Hand_over, RetriesContinuesOrRecords) {
  const Hand_over_case& c = GetParam();
  const std::string statement = "hello\n";
  Open(kOut);
  Fake().write_script.assign(c.script.begin(), c.script.end());
  Write_hello(file_);
  EXPECT_EQ(Pending_io_error.number, c.error);
  EXPECT_EQ(Fake().files[kOut], statement.substr(0, c.accepted));
  EXPECT_EQ(Fake().write_calls, c.calls);
  if (c.error != 0) {
    EXPECT_EQ(Pending_io_error.os_text != nullptr, c.has_os_text);
  }
}

// The length of "hello" plus its line end.
const size_t kWhole = 6;

// Interruptions are retried, and a partial count continues with the rest. No room or nothing
// accepted gives 466 on the first write and 467 once bytes got through. Any other error gives 466
// either way and brings the system's text. "byte by byte" takes 1 + 1 + retry + 1 + rest = 5
// calls.
INSTANTIATE_TEST_SUITE_P(
    Answers, Hand_over,
    ::testing::Values(
        Hand_over_case{"all at once", {}, 0, kWhole, 1, false},
        Hand_over_case{"interrupted, then retried", {kWrite_interrupted}, 0, kWhole, 2, false},
        Hand_over_case{
            "interrupted twice", {kWrite_interrupted, kWrite_interrupted}, 0, kWhole, 3, false},
        Hand_over_case{"partial, then the rest", {3}, 0, kWhole, 2, false},
        Hand_over_case{"byte by byte with an interruption",
                       {1, 1, kWrite_interrupted, 1},
                       0,
                       kWhole,
                       5,
                       false},
        Hand_over_case{"no room at first", {kWrite_no_room}, 466, 0, 1, false},
        Hand_over_case{"nothing accepted at first", {0}, 466, 0, 1, false},
        Hand_over_case{
            "interrupted, then no room", {kWrite_interrupted, kWrite_no_room}, 466, 0, 2, false},
        Hand_over_case{"no room after some bytes", {3, kWrite_no_room}, 467, 3, 2, false},
        Hand_over_case{"nothing accepted after some bytes", {2, 0}, 467, 2, 2, false},
        Hand_over_case{"other error at first", {kWrite_failed}, 466, 0, 1, true},
        Hand_over_case{"other error after some bytes", {3, kWrite_failed}, 466, 3, 2, true}));

// The first statement's six bytes do not count toward the second, so its refused first write gives
// 466, not 467.
TEST_F(Text_file_test, EachStatementStartsItsOwnCountOfAcceptedBytes) {
  Open(kOut);
  Write_hello(file_);
  Fake().write_script = {kWrite_no_room};
  Write_hello(file_);
  EXPECT_EQ(Pending_io_error.number, 466);
}

// The pending I/O error.

TEST_F(Text_file_test, AfterAFailureOnlyClosingActs) {
  // Once an error is pending, writes to any file do nothing. Binding leaves the old name, or none,
  // in place, and opening opens nothing. A write to an unopened file cannot replace the error with
  // 450. Closing still closes, and the first error keeps its number and description.
  Open(kOut);
  Fake().write_script = {kWrite_failed};
  Write_hello(file_);
  ASSERT_EQ(Pending_io_error.number, 466);
  const int32_t calls = Fake().write_calls;

  Write_hello(file_);
  Write_hello(Output);
  EXPECT_EQ(Fake().write_calls, calls);

  Bind(file_, "new.txt");
  EXPECT_STREQ(file_.binding->name, "out.txt");
  EXPECT_TRUE(file_.is_open);
  Bind(other_, "other.txt");
  EXPECT_EQ(other_.binding, nullptr);
  Open_for_writing(other_);
  EXPECT_FALSE(other_.is_open);
  EXPECT_EQ(Fake().opens.size(), 1u);

  Write_items(other_, {Integer_item(1)});  // would record 450
  Close_text_file(file_);
  EXPECT_FALSE(file_.is_open);
  EXPECT_EQ(Fake().close_calls, 1);
  EXPECT_EQ(Pending_io_error.number, 466);
  EXPECT_STREQ(Pending_io_error.description, "file `out.txt'");
}

TEST_F(Text_file_test, ReleaseKeepsTheBindingWhileAnErrorIsPending) {
  Open(kOut);
  Fake().write_script = {kWrite_no_room};
  Write_hello(file_);
  // With an error pending, release closes the file but keeps the binding; only after clearing does
  // release drop it.
  Release_text_file(file_);
  EXPECT_FALSE(file_.is_open);
  ASSERT_NE(file_.binding, nullptr);
  Clear_pending_io_error();
  Release_text_file(file_);
  EXPECT_EQ(file_.binding, nullptr);
}

// What a failure records. The file is described by its internal name
// while it has no external name, as "file `NAME'" once it has one (the
// empty name too), and by the name alone when that is a directory (401).
// The operating system's text comes with a failed open, close or write
// call, never with a write that was only refused for lack of room.
struct Recorded_failure_case {
  const char* label;
  void (*fail)(Text_file& file);  // FILE is prepared as "Txtfile"
  int32_t number;
  const char* description;
  bool has_os_text;
};

void PrintTo(const Recorded_failure_case& c, std::ostream* out) { *out << c.label; }

class Recorded_failure : public Text_file_test,
                         public ::testing::WithParamInterface<Recorded_failure_case> {};

TEST_P(Recorded_failure, NumberDescriptionAndText) {
  const Recorded_failure_case& c = GetParam();
  c.fail(file_);
  EXPECT_EQ(Pending_io_error.number, c.number);
  EXPECT_STREQ(Pending_io_error.description, c.description);
  EXPECT_EQ(Pending_io_error.os_text != nullptr, c.has_os_text);
}

// An unbound file is described by its internal name "Txtfile". The empty name still gives "file
// `'". The directory is described as "dir", after its trailing "/" was stripped.
const Recorded_failure_case kRecorded_failures[] = {
    {"StandardOutputWithoutRoom",
     [](Text_file&) {
       Fake().write_script = {kWrite_no_room};
       Write_hello(Output);
     },
     466, "Output", false},
    {"NeverOpened", [](Text_file& file) { Write_hello(file); }, 450, "Txtfile", false},
    {"BoundButNotOpen",
     [](Text_file& file) {
       Bind(file, kOut);
       Write_hello(file);
     },
     450, "file `out.txt'", false},
    {"BoundToTheEmptyName",
     [](Text_file& file) {
       Open(file, "");
       Fake().write_script = {kWrite_no_room};
       Write_hello(file);
     },
     466, "file `'", false},
    {"WriteFailed",
     [](Text_file& file) {
       Open(file, kOut);
       Fake().write_script = {kWrite_failed};
       Write_hello(file);
     },
     466, "file `out.txt'", true},
    {"BothOpensFailed",
     [](Text_file& file) {
       // Both refusals are needed because a refused read-write open falls back to write-only.
       Fake().refuse_read_write = {kOut};
       Fake().refuse_write_only = {kOut};
       Open(file, kOut);
     },
     443, "file `out.txt'", true},
    {"CloseFailed",
     [](Text_file& file) {
       Open(file, kOut);
       Fake().refuse_close = true;
       Close_text_file(file);
     },
     418, "file `out.txt'", true},
    {"Directory",
     [](Text_file& file) {
       Fake().directories = {"dir"};
       Open(file, "dir/");
     },
     401, "dir", false},
};

// Each case is named by its label, which gtest requires to consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Failures, Recorded_failure, ::testing::ValuesIn(kRecorded_failures),
                         [](const auto& info) { return std::string(info.param.label); });

// Binding and opening.

struct Opened_name_case {
  std::string bound;
  std::string opened;
};

void PrintTo(const Opened_name_case& c, std::ostream* out) { *out << '"' << c.bound << '"'; }

class Opened_name : public Text_file_test,
                    public ::testing::WithParamInterface<Opened_name_case> {};

// Exactly one open is made, in read-write mode. Inner blanks and "--" pass through unchanged.
TEST_P(Opened_name, IsTheBoundNameWithoutTrailingSeparators) {
  Open(GetParam().bound);
  ASSERT_EQ(Fake().opens.size(), 1u);
  EXPECT_EQ(Fake().opens[0].first, GetParam().opened);
  EXPECT_TRUE(Fake().opens[0].second);
  EXPECT_TRUE(file_.is_open);
  EXPECT_FALSE(file_.write_only);
  EXPECT_EQ(Pending_io_error.number, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, Opened_name,
                         ::testing::Values(Opened_name_case{"out.txt", "out.txt"},
                                           Opened_name_case{"out.txt/", "out.txt"},
                                           Opened_name_case{" a b ", " a b "},
                                           Opened_name_case{"--", "--"}));

// The read-write refusal makes a second, write-only open. The file works normally and is marked
// write_only.
TEST_F(Text_file_test, OpeningFallsBackToWriteOnly) {
  Fake().refuse_read_write = {kOut};
  Open(kOut);
  ASSERT_EQ(Fake().opens.size(), 2u);
  EXPECT_EQ(Fake().opens[0], std::make_pair(kOut, true));
  EXPECT_EQ(Fake().opens[1], std::make_pair(kOut, false));
  EXPECT_TRUE(file_.is_open);
  EXPECT_TRUE(file_.write_only);
  EXPECT_EQ(Pending_io_error.number, 0);
  Write_hello(file_);
  EXPECT_EQ(Stream(kOut), "hello\r\n");
}

// With both opens refused, 443 is recorded. The file is not open, so closing makes no platform
// call.
TEST_F(Text_file_test, BothOpensFailingRecords443AndOpensNothing) {
  Fake().refuse_read_write = {kOut};
  Fake().refuse_write_only = {kOut};
  Open(kOut);
  EXPECT_EQ(Fake().opens.size(), 2u);
  EXPECT_FALSE(file_.is_open);
  EXPECT_EQ(Pending_io_error.number, 443);
  Close_text_file(file_);
  EXPECT_EQ(Fake().close_calls, 0);
}

// The directory check comes before any open: "dir/" is stripped to "dir", which the fake lists,
// and no open is attempted.
TEST_F(Text_file_test, DirectoryBindingRecords401AndOpensNothing) {
  Fake().directories = {"dir"};
  Open("dir/");
  EXPECT_TRUE(Fake().opens.empty());
  EXPECT_FALSE(file_.is_open);
  EXPECT_EQ(Pending_io_error.number, 401);
}

class Standard_output_name : public Text_file_test,
                             public ::testing::WithParamInterface<std::string> {};

TEST_P(Standard_output_name, WritesToHandleOneAndLeavesItOpen) {
  // The names are also listed as directories. No 401 follows, which shows they are never checked.
  Fake().directories = {GetParam()};  // never asked about these names
  Open(GetParam());
  EXPECT_TRUE(Fake().opens.empty());
  ASSERT_TRUE(file_.is_open);
  EXPECT_EQ(file_.handle, kStandard_output);
  Write_items(Output, {String_item("echo", 4)});
  Write_hello(file_);
  Close_text_file(file_);
  // Closing makes no platform close for handle one, and Output keeps working afterwards.
  EXPECT_EQ(Fake().close_calls, 0);
  EXPECT_FALSE(file_.is_open);
  Write_hello(Output);
  EXPECT_EQ(Stream(kFake_standard_output), "echohello\r\nhello\r\n");
  EXPECT_EQ(Pending_io_error.number, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, Standard_output_name, ::testing::Values("", "-"));

// Binding an open file closes it first, with one close call. The earlier file keeps what was
// written to it.
TEST_F(Text_file_test, BindingAgainClosesAndTakesTheNewName) {
  Open(kOut);
  Write_hello(file_);
  Bind(file_, "second.txt");
  EXPECT_FALSE(file_.is_open);
  EXPECT_EQ(Fake().close_calls, 1);
  Open_for_writing(file_);
  Write_items(file_, {Integer_item(2)});
  EXPECT_EQ(Stream(kOut), "hello\r\n");
  EXPECT_EQ(Stream("second.txt"), "2");
}

// Closing and release.

TEST_F(Text_file_test, ClosingKeepsTheBindingAndWritesNothing) {
  // Closing writes nothing extra and keeps the binding. A second close makes no further call.
  Open(kOut);
  Write_items(file_, {Integer_item(3)});
  Close_text_file(file_);
  EXPECT_FALSE(file_.is_open);
  ASSERT_NE(file_.binding, nullptr);
  EXPECT_STREQ(file_.binding->name, "out.txt");
  EXPECT_EQ(Fake().close_calls, 1);
  EXPECT_EQ(Fake().write_calls, 1);
  Close_text_file(file_);
  EXPECT_EQ(Fake().close_calls, 1);
  EXPECT_EQ(Stream(kOut), "3");
}

// The failed close does not replace 466 with 418, and the file is still marked closed.
TEST_F(Text_file_test, FailedCloseKeepsTheErrorAlreadyPending) {
  Open(kOut);
  Fake().write_script = {kWrite_no_room};
  Write_hello(file_);
  Fake().refuse_close = true;
  Close_text_file(file_);
  EXPECT_FALSE(file_.is_open);
  EXPECT_EQ(Pending_io_error.number, 466);
}

// One close for out.txt, none for handle one, which both other_ and Output use. Both bindings are
// dropped and nothing is written.
TEST_F(Text_file_test, AtExitOpenFilesAreReleasedAndHandleOneIsLeft) {
  Open(kOut);
  Bind(other_, "-");
  Open_for_writing(other_);
  Run_exit_list();
  EXPECT_FALSE(file_.is_open);
  EXPECT_FALSE(other_.is_open);
  EXPECT_FALSE(Output.is_open);
  EXPECT_EQ(file_.binding, nullptr);
  EXPECT_EQ(other_.binding, nullptr);
  EXPECT_EQ(Fake().close_calls, 1);
  EXPECT_EQ(Fake().write_calls, 0);
}

}  // namespace
