// The parser's property bag: the file's properties and the settings.
#pragma once

#include "box/open_context.h"
#include "host/host_interfaces.h"
#include "platform/win_types.h"

// IPropertyBag::Read of the parser: "Duration", "SegmentTop", "FileTime"
// (forwarded to the source, which may be null) and the "Redirect." keys.
// "SegmentTop" only when `settings` avoid no seeks.
HRESULT ReadFileProperty(const Movie& movie, const OpenSettings& settings, IByteSource* source, LPCWSTR name,
                         VARIANT* value, IErrorLog* errorLog);
// IPropertyBag::Write of the parser: the settings "AvoidSeeks" and "Extensions".
HRESULT WriteFileSetting(OpenSettings& settings, LPCWSTR name, VARIANT* value);
