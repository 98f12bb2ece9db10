/*
 * Answers which formats a Google document can be exported to, from constant tables tied together
 * by position. getType turns a Drive MIME type into a kind number; that number selects a row of
 * kKinds for the default format, or an entry of docMap for the full choice. Both hold indexes into
 * exportFormats, so reordering that list changes what they mean.
 */
#include "connectors/GoogleDrive/GoogleDriveHelper.h"

#include <map>

namespace {

// A row's position is its kind number, so the rows must follow the order of the kind constants in
// the class. defaultFormat is an index into exportFormats.
struct Kind {
    const char* driveMimeType;
    int defaultFormat;
};

// Kind number -> the Drive type that names it and its default format. A
// script exports only as its JSON type, which is therefore its default.
constexpr Kind kKinds[] = {
    {"application/vnd.google-apps.document", 5},
    {"application/vnd.google-apps.spreadsheet", 6},
    {"application/vnd.google-apps.drawing", 9},
    {"application/vnd.google-apps.presentation", 12},
    {"application/vnd.google-apps.script", 13},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);

// The order within each list is the order offered. The spreadsheet's {6, 7, 4, 8} reads as XLSX,
// ODS, PDF, CSV.
const std::map<int, std::vector<int>>& docMap() {
    static const std::map<int, std::vector<int>> map = {
        {GoogleDriveHelper::kDocument, {0, 1, 2, 3, 4, 5}},
        {GoogleDriveHelper::kSpreadsheet, {6, 7, 4, 8}},
        {GoogleDriveHelper::kDrawing, {9, 10, 11, 4}},
        {GoogleDriveHelper::kPresentation, {12, 4, 1}},
        {GoogleDriveHelper::kScript, {13}},
    };
    return map;
}

}  // namespace

const std::vector<GoogleDriveHelper::ExportFormat>& GoogleDriveHelper::exportFormats() {
    static const std::vector<ExportFormat> formats = {
        {"HTML", "text/html"},
        {"TXT", "text/plain"},
        {"RTF", "application/rtf"},
        {"ODT", "application/vnd.oasis.opendocument.text"},
        {"PDF", "application/pdf"},
        {"DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ODS", "application/x-vnd.oasis.opendocument.spreadsheet"},
        {"CSV", "text/csv"},
        {"JPEG", "image/jpeg"},
        {"PNG", "image/png"},
        {"SVG", "image/svg+xml"},
        {"PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"JSON", "application/vnd.google-apps.script+json"},
    };
    return formats;
}

void GoogleDriveHelper::initGoogleDocMap() { (void)docMap(); }

int GoogleDriveHelper::getType(const std::string& mimeType) {
    for (int kind = 0; kind < kKindCount; ++kind) {
        if (mimeType == kKinds[kind].driveMimeType) return kind;
    }
    return kNone;
}

bool GoogleDriveHelper::isGoogleDocType(const std::string& mimeType) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return mimeType.rfind("application/vnd.google-apps", 0) == 0;
}

std::string GoogleDriveHelper::getDefaultMime(int kind) {
    // kNone is 5, equal to the row count, so this check turns it away along with negative numbers
    // before the table is indexed.
    if (kind < 0 || kind >= kKindCount) return {};
    return exportFormats()[static_cast<size_t>(kKinds[kind].defaultFormat)].mimeType;
}

std::string GoogleDriveHelper::getDefaultExtension(int kind) {
    if (kind < 0 || kind >= kKindCount) return {};
    return exportFormats()[static_cast<size_t>(kKinds[kind].defaultFormat)].name;
}

std::optional<std::vector<int>> GoogleDriveHelper::getMaps(int kind) {
    auto found = docMap().find(kind);
    if (found == docMap().end()) return std::nullopt;
    return found->second;
}

// An unknown kind has no map entry and yields an empty list.
std::vector<std::string> GoogleDriveHelper::getMappedExtensions(int kind) {
    std::vector<std::string> names;
    if (auto indexes = getMaps(kind)) {
        for (int index : *indexes) names.emplace_back(exportFormats()[static_cast<size_t>(index)].name);
    }
    return names;
}
