// Call-site attribution: how a run-time operation learns where the program
// called it, for the digits of a report line (runtime/runtime_error.h).
#ifndef EXHIBGEN_RUNTIME_CALL_SITE_H_
#define EXHIBGEN_RUNTIME_CALL_SITE_H_

// Operations that take part in call-site attribution are never inlined, so
// that their return address is the caller's call site.
#define EXHIBGEN_NOINLINE __attribute__((noinline))
#define EXHIBGEN_RETURN_ADDRESS() __builtin_return_address(0)

#endif  // EXHIBGEN_RUNTIME_CALL_SITE_H_
