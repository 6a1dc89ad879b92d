/*
 * Maps each reason a document file could not be read or written to a sentence for the person and a
 * stable code, which makeError joins into one Error. A new reason needs a case in both switches.
 */
#pragma once

#include "platform/Error.h"

#include <string_view>

namespace morvex {

// Why a document file could not be read or written, as the person is told.
enum class CanvasFileError {
    needsDestination,
    externalChange,
    recoveryUnavailable,
    newerFormat,
    stillReading
};

inline std::string_view description(CanvasFileError error) {
    switch (error) {
    case CanvasFileError::needsDestination:
        return "Save this canvas first.";
    case CanvasFileError::externalChange:
        return "File changed on disk. Reload or save a copy.";
    case CanvasFileError::recoveryUnavailable:
        return "Save a copy before reloading.";
    case CanvasFileError::newerFormat:
        return "This file was made by a newer version of Morvex. Save a copy to keep your changes.";
    case CanvasFileError::stillReading:
        return "The canvas is still being read from its file. Try again once it has opened.";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that check enum switches can report a forgotten case.
    return {};
}

inline std::string_view code(CanvasFileError error) {
    switch (error) {
    case CanvasFileError::needsDestination:
        return "canvas.needsDestination";
    case CanvasFileError::externalChange:
        return "canvas.externalChange";
    case CanvasFileError::recoveryUnavailable:
        return "canvas.recoveryUnavailable";
    case CanvasFileError::newerFormat:
        return "canvas.newerFormat";
    case CanvasFileError::stillReading:
        return "canvas.stillReading";
    }
    return {};
}

// Copies both texts into strings the Error owns; the views themselves point at literals.
inline Error makeError(CanvasFileError error) {
    return Error{std::string(description(error)), std::string(code(error))};
}

} // namespace morvex
