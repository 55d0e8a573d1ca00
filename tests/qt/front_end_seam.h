// What the Qt tests reach inside the front-end, kept out of the product's header.
#pragma once

#include <functional>
#include <utility>

#include "setup/windows/qt/qt_frontend.h"

namespace win::qt {

struct QtFrontEndTestSeam {
  // Called at the start of each of the program's message pumps, after Qt's events and before
  // the input they brought is handed on; tests act "during the transfer" from here.
  static void SetPumpHook(QtFrontEnd& frontEnd, std::function<void(int pump)> hook) {
    frontEnd.pumpHook_ = std::move(hook);
  }
  // Input given that the program has not taken yet.
  static bool InputPending(const QtFrontEnd& frontEnd) { return !frontEnd.inputs_.empty(); }
};

}  // namespace win::qt
