// A recording QGL driver for tests of the core: every slot notes its call,
// window events come from a scripted queue, an expose posted with GenEvent
// joins that queue, the view matrix is a plain array, and distances scale by
// a factor of 2 so that tests can tell scaled from unscaled values.
#ifndef TESTS_VUVUDOD_CORE_RECORDINGQGL_H
#define TESTS_VUVUDOD_CORE_RECORDINGQGL_H

#include "vuvudod/draw/qgl.h"

#include <deque>
#include <string>
#include <vector>

namespace recqgl {

// Installs the recording table and clears every record.
void Install();

// The calls since the last Clear, "Name" or "Name(args)" for the slots whose
// arguments matter to the tests (Rotate, Translate, OpenWindow, CloseWindow,
// GenEvent, SetLineWidth, FillPattern, DumpWindow).
std::vector<std::string> Calls();
void Clear();
int Count(const std::string& call);

// Scripted window events returned by NextEvent, in order.
void PushEvent(int type, int x = 0, int y = 0, int extra = 0);
size_t PendingEvents();

// Whether a window is open and ready (OpenWindow makes one).
void SetWindowReady(bool ready);

// The view matrix that GetViewMatrix reads and SetViewMatrix writes.
float* ViewMatrix();

} // namespace recqgl

#endif
