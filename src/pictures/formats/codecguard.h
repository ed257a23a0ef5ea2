// Calling the C codec libraries (libjpeg, libpng).  Their error callbacks must
// not return and must not throw through C frames, so they record what went
// wrong and jump back to a landing point; the C++ side raises once the library
// has been left.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "../pixelgraphic.h"
#include "rowprogress.h"

// Runs step with landing armed.  Returns false when a library callback jumped
// back.  While step is inside a library call it must hold no object with a
// destructor, because the jump skips its frame without unwinding it.
template <class Step>
bool PGGuarded(std::jmp_buf& landing, Step&& step) {
  if (setjmp(landing)) return false;
  step();
  return true;
}

// What a reader or writer does with a problem the library can recover from,
// following the picture's warning action.  Returns the text to raise (after
// "<prefix>: "), or an empty text to go on.  May throw what the prompt throws.
inline std::string PGWarningVerdict(TPGWarningAction action, const std::string& prefix,
                                    const std::string& warning) {
  const std::string title = prefix + " " + PGMessageText(TPGMsg::Warning);
  switch (action) {
    case pgwaIgnore: return {};
    case pgwaOKBox: PGAsk(title, warning, TPGPromptButtons::OK); return {};
    case pgwaOKCancelBox:
      return PGAsk(title, warning, TPGPromptButtons::OKCancel) ? std::string()
                                                               : PGMessage(TPGMsg::OperationAborted);
    case pgwaRaise: return warning;
  }
  return warning;
}

// The error state of one picture's trip through a codec library.  Callbacks
// call Fail or Warn; Run raises what they recorded through the reader's raise
// function.  Only the first warning of a picture is reported (as libjpeg's own
// reporter does), so a damaged file asks the user at most once.
class TPGCodecSession {
 public:
  TPGCodecSession(std::string prefix, void (*raise)(const std::string&), TPGWarningAction warningAction)
      : prefix_(std::move(prefix)), raise_(raise), warningAction_(warningAction) {}
  TPGCodecSession(const TPGCodecSession&) = delete;
  TPGCodecSession& operator=(const TPGCodecSession&) = delete;

  template <class Step>
  void Run(Step&& step) {
    if (PGGuarded(landing_, step)) return;
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    raise_(failure_);
    throw EPixelGraphic(failure_);  // raise_ must throw; never go on after a failure
  }

  // From inside a library callback: records text and leaves the library.
  [[noreturn]] void Fail(const char* text) noexcept {
    record([&] { failure_.assign(text, std::min<size_t>(std::strlen(text), kMaxMessage)); });
    std::longjmp(landing_, 1);
  }

  // From inside a library callback: leaves the library when the warning
  // action says stop.
  void Warn(const char* text) noexcept {
    if (warned_) return;
    warned_ = true;
    bool stop = true;
    record([&] {
      failure_ = PGWarningVerdict(warningAction_, prefix_, text);
      stop = !failure_.empty();
    });
    if (stop) std::longjmp(landing_, 1);
  }

 private:
  static constexpr size_t kMaxMessage = 200;

  template <class F>
  void record(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      pending_ = std::current_exception();
    }
  }

  std::string prefix_;
  void (*raise_)(const std::string&);
  TPGWarningAction warningAction_;
  std::jmp_buf landing_{};
  std::string failure_;
  std::exception_ptr pending_;
  bool warned_ = false;
};
