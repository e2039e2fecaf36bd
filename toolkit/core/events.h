// Events raised by controls and the handlers that receive them.
#pragma once

#include <functional>
#include <string>

namespace tk {

class Control;

enum class EventType { kClick, kSelectChanged, kSetFocus, kKillFocus, kMouseEnter, kMouseLeave };

struct EventArgs {
  EventType type = EventType::kClick;
  Control* sender = nullptr;
  std::wstring senderName;
};

// Returns true to let the event go on to the next handler, false to stop it
// (then no later handler and no default handling runs).
using EventHandler = std::function<bool(const EventArgs&)>;

enum class CursorType { kArrow, kHand, kIBeam };

// The keys the toolkit acts on; hosts map everything else to kOther.
enum class Key {
  kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kReturn, kSpace, kTab, kEscape, kOther
};

}  // namespace tk
