#pragma once
// One finding of the checker: where, how serious, which check, and what it says.
#include <cstdint>
#include <string>
#include <string_view>

namespace zivorev::check {

enum class Severity { Error, Warning };

struct Finding {
    std::string file;
    // Where the finding stands as editors count: the physical line and the byte column, from 1. The
    // column is 0 where only a line is known (a file that cannot be read stands on line 1).
    int32_t line = 0;
    Severity severity = Severity::Warning;
    std::string_view code;
    std::string message;
    int32_t column = 0;
};

// The stable codes; docs/checks.md has a page for each.
namespace code {
inline constexpr std::string_view syntax = "ZV001";         // lexical or syntax error
inline constexpr std::string_view includeMissing = "ZV002"; // included file not found
inline constexpr std::string_view includeCycle = "ZV003";   // include cycle or depth limit
inline constexpr std::string_view unreadable = "ZV004";     // a named file cannot be read
inline constexpr std::string_view outOfMemory = "ZV005";    // a file too large, or memory short
inline constexpr std::string_view callBeforeDefinition = "ZV101";
inline constexpr std::string_view droppedByInclude = "ZV102";
inline constexpr std::string_view unknownFunction = "ZV103";
inline constexpr std::string_view failedConversion = "ZV104";
inline constexpr std::string_view notAType = "ZV105";
inline constexpr std::string_view callerVariable = "ZV106";
inline constexpr std::string_view returnOutsideFunction = "ZV107";
inline constexpr std::string_view undeclaredName = "ZV108";
inline constexpr std::string_view endlessInput = "ZV109";
inline constexpr std::string_view includeNotRegular = "ZV110"; // an include of a pipe or device
inline constexpr std::string_view rawLineBreak = "ZV111";      // a line break inside a string
inline constexpr std::string_view unclosedString = "ZV112";    // a string runs to the end
inline constexpr std::string_view joinsReadText = "ZV113";     // read text + number joins texts
inline constexpr std::string_view indexOutOfRange = "ZV114";
inline constexpr std::string_view divisionByZero = "ZV115";
} // namespace code

} // namespace zivorev::check
