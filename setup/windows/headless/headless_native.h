// The headless front-end's own records of a framework window and of a modeless dialog's
// scripted events, shared by the front-end's files.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/windows/headless/headless_frontend.h"

namespace win::headless {

struct HeadlessFrontEnd::Native : WindowPeer::NativeData {
  Raster raster;
  RasterPaintContext paint{raster};
  int serial = 0;  // of a dialog, once shown
};

// The user events of one showing of a modeless dialog.
struct HeadlessFrontEnd::Script {
  uint32_t handle = 0;
  int serial = 0;
  const std::vector<ScriptedEvent>* events = nullptr;
  int pumps = 0;
  size_t next = 0;
};

}  // namespace win::headless
