#pragma once
#include <optional>
#include <string>
#include <vector>

// The export formats of the Google document kinds. Google documents have no
// content of their own: a download asks the service to export them into one
// of the formats below. All of it is constant.
class GoogleDriveHelper {
public:
    // Kinds of Google documents; kNone for anything else.
    static constexpr int kDocument = 0;
    static constexpr int kSpreadsheet = 1;
    static constexpr int kDrawing = 2;
    static constexpr int kPresentation = 3;
    static constexpr int kScript = 4;
    static constexpr int kNone = 5;

    struct ExportFormat {
        // Upper case; used as the file extension as it stands.
        const char* name;
        const char* mimeType;
    };
    // The fourteen formats, by index.
    static const std::vector<ExportFormat>& exportFormats();

    // Builds the kind-to-formats map unless it exists (it is built on first
    // use anyway).
    static void initGoogleDocMap();
    // The kind whose Drive MIME type equals the text exactly; kNone otherwise.
    static int getType(const std::string& mimeType);
    // True for every Drive type ("application/vnd.google-apps" prefix),
    // folders and kinds outside the table included.
    static bool isGoogleDocType(const std::string& mimeType);
    // The default format's MIME type and name; empty for kNone and any
    // number outside the table.
    static std::string getDefaultMime(int kind);
    static std::string getDefaultExtension(int kind);
    // The indexes of the formats offered for the kind, in order; absent when
    // the kind has none.
    static std::optional<std::vector<int>> getMaps(int kind);
    // The names of those formats in the same order; empty when none.
    static std::vector<std::string> getMappedExtensions(int kind);
};
