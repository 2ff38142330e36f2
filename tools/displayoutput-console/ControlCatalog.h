#pragma once

#include <json/value.h>

#include <string_view>

#include "displayoutputctl/OperationCatalog.h"

namespace console {

// Whether the console offers operation as a control: every operation that changes something
// (answers a status or nothing), which is every setter of IDisplayOutputManager and debug.
bool isSetter(const displayoutputctl::Operation& operation);

// The controls of the page, built from the tool's operation catalogue and guide:
//   {"controls": [{"id", "operation", "title", "name", "summary",
//                  "state": {"operation": getter, "key"?: item key} | null,
//                  "params": [{"name", "role": "display" | "fixed" | "input", ...}]}]}
// A "fixed" parameter carries "value" and "label": a setter that addresses one of several
// settings (setEnhanceComponent and its EnhanceItem) gets one control per setting. An "input"
// carries "widget": "slider" (with "min", "max"), "select" (with "options" of "name" and
// "value"), "modes" (a select of the display's supported modes), "toggle" (a boolean whose state
// the dump shows), "buttons" (a boolean it does not) or "text"; and "meaning", and "documented"
// ({"min", "max"}) when the system documents a range. "state" names the dump item that holds the
// current value: the item answered by that getter (and with that key, when given). "title" is the
// interface's name ("setEnhanceComponent ENHANCE_BRIGHT"), "name" what a user calls it
// ("Brightness").
Json::Value controlCatalog();

}  // namespace console
