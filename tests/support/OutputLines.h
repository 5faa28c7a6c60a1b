// The lines of a program's output, for tests that compare them.
#pragma once
#include <string>
#include <vector>

// The complete lines of `text`, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The lines that begin with `prefix`, in order.
inline std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// True when `line` is `upToName` (an error line up to its error's name),
// alone or followed by " - " and the system's message text, which is the
// system's own: each system words it its own way, and has none for some codes.
inline bool IsErrorLine(const std::string& line, const std::string& upToName) {
    if (line.rfind(upToName, 0) != 0) return false;
    const std::string rest = line.substr(upToName.size());
    return rest.empty() || (rest.size() > 3 && rest.rfind(" - ", 0) == 0 && rest.find('\n') == std::string::npos);
}
