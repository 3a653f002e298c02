// The doctor's findings as lines for a person and as JSON for scripts.
#include <cstdio>

#include "cli/doctor/doctor.h"
#include "cli/platform/platform.h"
#include "frame/version.h"

namespace tarn::cli {
namespace {

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok:
      return "ok";
    case Verdict::note:
      return "note";
    case Verdict::fault:
      return "fault";
  }
  return "";
}

std::size_t fault_count(const std::vector<Finding>& findings) {
  std::size_t count = 0;
  for (const Finding& finding : findings) count += finding.verdict == Verdict::fault;
  return count;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  std::uint32_t code;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

// `text` as a JSON string. Bytes that are not UTF-8 (a file name in another encoding) become
// U+FFFD, so that the document stays valid whatever the folder holds.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      quoted += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return quoted + "\"";
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string findings_text(const std::string& folder, const std::vector<Finding>& findings) {
  std::string text = "tarn doctor " TARN_VERSION_TEXT ": " + printable(folder) + "\n";
  for (const Finding& finding : findings) {
    const char* label = finding.verdict == Verdict::fault ? "FAULT" : verdict_name(finding.verdict);
    char column[8];
    std::snprintf(column, sizeof column, "%-7s", label);
    text += column + printable(finding.message) + "\n";
  }
  const std::size_t faults = fault_count(findings);
  text += faults == 0 ? "no faults\n"
                      : std::to_string(faults) + (faults == 1 ? " fault" : " faults") +
                            ": fix before shipping this folder\n";
  return text;
}

std::string findings_json(const std::string& folder, const std::vector<Finding>& findings) {
  std::string json =
      "{\n  \"tool\": \"tarn doctor\",\n  \"version\": \"" TARN_VERSION_TEXT "\",\n  \"folder\": " +
      json_string(folder) + ",\n  \"faults\": " + std::to_string(fault_count(findings)) +
      ",\n  \"findings\": [";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& finding = findings[i];
    json += std::string(i == 0 ? "\n" : ",\n") + "    {\"verdict\": \"" +
            verdict_name(finding.verdict) + "\", \"file\": " + json_string(finding.file) +
            ", \"check\": \"" + finding.check + "\", \"message\": " + json_string(finding.message) +
            "}";
  }
  return json + "\n  ]\n}\n";
}

}  // namespace tarn::cli
