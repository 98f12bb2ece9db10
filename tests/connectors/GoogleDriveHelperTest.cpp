/*
 * Checks how Drive files are classified, named and given a download address, and how the service's
 * JSON is read, without starting a fake service. Tables of cases run through the helper's static
 * lookups, through a record filled by setDriveFile and then resetDefaultDownloadInfo, and through
 * the parsers. The tests that compare addresses first put their own API base into the shared
 * client's settings, because a record builds its address from those.
 */
#include "GoogleDriveTestSupport.h"

#include "connectors/GoogleDrive/GoogleDriveHelper.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

namespace {

// A host of the test's own, so an address built from the settings can be told from one built on
// the default base. It is only compared as text.
constexpr const char* kApi = "https://drive.test:8443";

TEST(GoogleDriveHelper, EachKindOffersItsFormatsAndDefault) {
    struct Case {
        const char* driveType;
        int kind;
        std::vector<std::string> offered;
        const char* defaultName;
        const char* defaultMime;
    };
    // Kinds 0 to 4 have export formats; 5 collects the Google types without any. The last row
    // shows that the whole type must match: it begins like a document's type, yet is kind 5. The
    // offered order is checked as well, and the default need not come first: a document offers
    // HTML first but defaults to DOCX.
    const Case cases[] = {
        {"application/vnd.google-apps.document", 0, {"HTML", "TXT", "RTF", "ODT", "PDF", "DOCX"}, "DOCX",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"application/vnd.google-apps.spreadsheet", 1, {"XLSX", "ODS", "PDF", "CSV"}, "XLSX",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"application/vnd.google-apps.drawing", 2, {"JPEG", "PNG", "SVG", "PDF"}, "JPEG", "image/jpeg"},
        {"application/vnd.google-apps.presentation", 3, {"PPTX", "PDF", "TXT"}, "PPTX",
         "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        // A script exports only as its JSON type, so that is its default.
        {"application/vnd.google-apps.script", 4, {"JSON"}, "JSON", "application/vnd.google-apps.script+json"},
        {"application/vnd.google-apps.form", 5, {}, "", ""},
        {"application/vnd.google-apps.folder", 5, {}, "", ""},
        {"application/vnd.google-apps.document.extra", 5, {}, "", ""},
    };
    GoogleDriveHelper::initGoogleDocMap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driveType);
        // True for forms, folders and unknown subtypes too, so a true answer does not mean the
        // file can be exported; the kind decides that.
        EXPECT_TRUE(GoogleDriveHelper::isGoogleDocType(c.driveType));
        EXPECT_EQ(GoogleDriveHelper::getType(c.driveType), c.kind);
        EXPECT_EQ(GoogleDriveHelper::getMappedExtensions(c.kind), c.offered);
        EXPECT_EQ(GoogleDriveHelper::getMaps(c.kind).has_value(), !c.offered.empty());
        EXPECT_EQ(GoogleDriveHelper::getDefaultExtension(c.kind), c.defaultName);
        EXPECT_EQ(GoogleDriveHelper::getDefaultMime(c.kind), c.defaultMime);
    }
    // The last of these lacks the "-apps." part, so sharing the start of the vendor name is not
    // enough.
    for (const char* other : {"application/pdf", "text/plain", "", "application/vnd.google"}) {
        EXPECT_FALSE(GoogleDriveHelper::isGoogleDocType(other)) << other;
        EXPECT_EQ(GoogleDriveHelper::getType(other), GoogleDriveHelper::kNone) << other;
    }
    // Kinds are plain integers, so one outside the table, negative or just past the last
    // exportable kind, must give an empty answer and not an out-of-range read.
    for (int outside : {-1, 5, 6, 100}) {
        EXPECT_EQ(GoogleDriveHelper::getDefaultMime(outside), "") << outside;
        EXPECT_FALSE(GoogleDriveHelper::getMaps(outside)) << outside;
    }
    // The kinds offer 6 + 4 + 4 + 3 + 1 = 18 formats between them. PDF appears in four kinds and
    // TXT in two, so counting each format once leaves 14.
    EXPECT_EQ(GoogleDriveHelper::exportFormats().size(), 14u);
}

// Where a listed file downloads from and the name it lands under. Both parts
// of an export address are escaped: a "+" in a MIME type stays a "+".
TEST(GoogleDriveHelper, DownloadAddressAndNameOfEachKindOfFile) {
    struct Case {
        const char* name;
        const char* mimeType;
        const char* url;
        const char* downloadName;
    };
    // A null url leaves the address unchecked, as those rows are about the name. The export
    // extension is added unless the name already ends in it with the same case: "Budget.XLSX"
    // stays, while "Budget.xlsx" becomes "Budget.xlsx.XLSX". A form has no export format, so its
    // address ends in an empty MIME type and its name gains nothing.
    const Case cases[] = {
        {"Notes", "application/vnd.google-apps.document",
         "/drive/v3/files/ID/export?alt=media&mimeType=application%2Fvnd.openxmlformats-officedocument."
         "wordprocessingml.document",
         "Notes.DOCX"},
        {"scan.pdf", "application/pdf", "/drive/v3/files/ID?alt=media", "scan.pdf"},
        {"Budget", "application/vnd.google-apps.spreadsheet",
         "/drive/v3/files/ID/export?alt=media&mimeType=application%2Fvnd.openxmlformats-officedocument."
         "spreadsheetml.sheet",
         "Budget.XLSX"},
        {"Budget.XLSX", "application/vnd.google-apps.spreadsheet", nullptr, "Budget.XLSX"},
        {"Budget.xlsx", "application/vnd.google-apps.spreadsheet", nullptr, "Budget.xlsx.XLSX"},
        {"Deck.PPTX", "application/vnd.google-apps.presentation", nullptr, "Deck.PPTX"},
        {"Deck.pptx", "application/vnd.google-apps.presentation", nullptr, "Deck.pptx.PPTX"},
        {"Sketch", "application/vnd.google-apps.drawing", "/drive/v3/files/ID/export?alt=media&mimeType=image%2Fjpeg",
         "Sketch.JPEG"},
        {"Macro", "application/vnd.google-apps.script",
         "/drive/v3/files/ID/export?alt=media&mimeType=application%2Fvnd.google-apps.script%2Bjson", "Macro.JSON"},
        {"Survey", "application/vnd.google-apps.form", "/drive/v3/files/ID/export?alt=media&mimeType=", "Survey"},
    };
    // Starts from the current settings so that only the API base changes.
    auto settings = CGoogleDriveClient::shared().settings();
    settings.apiBase = kApi;
    CGoogleDriveClient::shared().setSettings(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGoogleDriveFileObject record;
        GoogleDriveFile file;
        file.identifier = "ID";
        file.name = c.name;
        file.mimeType = c.mimeType;
        record.setDriveFile(file);
        // Derives both address and name from the resource, so it has to follow setDriveFile.
        record.resetDefaultDownloadInfo();
        if (c.url) {
            EXPECT_EQ(record.stringDownloadURL(), std::string(kApi) + c.url);
        }
        EXPECT_EQ(record.stringDownloadName(), c.downloadName);
    }
    // Ids are escaped into the address too.
    EXPECT_EQ(CGoogleDriveFileObject::mediaURL(kApi, "a/../b?c"), std::string(kApi) + "/drive/v3/files/a%2F..%2Fb%3Fc?alt=media");
}

// A listed record holds one name: the service's, completed with the extension
// it reports when the name lacks it. A download still writes the service's
// own name, and a Google document's export name is made from that too.
TEST(GoogleDriveHelper, AListedRecordsNameIsCompletedButItsDownloadKeepsTheServicesName) {
    struct Case {
        const char* name;
        const char* mimeType;
        std::optional<std::string> extension;
        const char* recordName;
        const char* downloadName;
    };
    // Unlike the export name, this completion ignores case: "Scan.PDF" with "pdf" stays as it is.
    // An empty or absent extension adds nothing, and a folder is never completed, even when one is
    // reported. In the last row the record is "Budget.xlsx" but the download "Budget.XLSX"; made
    // from the completed name it would have been "Budget.xlsx.XLSX".
    const Case cases[] = {
        {"scan", "application/pdf", std::string("pdf"), "scan.pdf", "scan"},
        {"Scan.PDF", "application/pdf", std::string("pdf"), "Scan.PDF", "Scan.PDF"},
        {"archive.tar.gz", "application/gzip", std::string("gz"), "archive.tar.gz", "archive.tar.gz"},
        {"notes", "text/plain", std::string(""), "notes", "notes"},
        {"notes", "text/plain", std::nullopt, "notes", "notes"},
        {"Photos", "application/vnd.google-apps.folder", std::string("jpg"), "Photos", "Photos"},
        {"Budget", "application/vnd.google-apps.spreadsheet", std::string("xlsx"), "Budget.xlsx", "Budget.XLSX"},
    };
    auto settings = CGoogleDriveClient::shared().settings();
    settings.apiBase = kApi;
    CGoogleDriveClient::shared().setSettings(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.extension.value_or("(none)"));
        CGoogleDriveFileObject record;
        GoogleDriveFile file;
        file.identifier = "ID";
        file.name = c.name;
        file.mimeType = c.mimeType;
        file.fileExtension = c.extension;
        record.setDriveFile(file);
        EXPECT_TRUE(record.hasDriveFile());
        EXPECT_EQ(record.fileIdentifer(), "ID");
        EXPECT_EQ(record.stringFileName(), c.recordName);
        EXPECT_EQ(record.driveName(), c.name);
        // Setting the resource alone gives no address; that waits for resetDefaultDownloadInfo.
        EXPECT_FALSE(record.stringDownloadURL());
        record.resetDefaultDownloadInfo();
        EXPECT_EQ(record.stringDownloadName(), c.downloadName);
    }
}

// A record read back from an archive has no Drive resource: its stored
// address stays as it was.
TEST(GoogleDriveHelper, AnArchivedRecordKeepsItsIdAndAddressButNotItsResource) {
    auto record = std::make_shared<CGoogleDriveFileObject>();
    GoogleDriveFile file;
    file.identifier = "ID";
    file.name = "Notes";
    file.mimeType = "application/vnd.google-apps.document";
    record->setDriveFile(file);
    record->setFileIdentifer(std::string("ID"));
    record->setStringFileName(std::string("Notes"));
    // This address differs from any the resource would lead to, so one worked out again after
    // unarchiving would show.
    record->setupDownloadURLAndName(std::string("https://stored.test/x"), std::string("Notes.DOCX"));
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*record);
    ASSERT_TRUE(bytes);
    // The class name is passed as the list of classes the archive may hold, and the cast gives
    // null for any other object, which the next assertion catches.
    auto back = std::dynamic_pointer_cast<CGoogleDriveFileObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CGoogleDriveFileObject::kArchiveClassName}));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasDriveFile());
    EXPECT_EQ(back->fileIdentifer(), "ID");
    EXPECT_EQ(back->stringFileName(), "Notes");
    // The download name is not restored although it was set before archiving, so the record does
    // not count as having download information, even with its address kept.
    EXPECT_FALSE(back->stringDownloadName());
    EXPECT_FALSE(back->avaiableFileDownloadInfo());
    // With no resource to derive from, the reset must leave the stored address alone and not clear
    // it.
    back->resetDefaultDownloadInfo();
    EXPECT_EQ(back->stringDownloadURL(), "https://stored.test/x");
}

TEST(GoogleDriveFile, ServiceTimesAndSizesAreRead) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The first and third rows are the same instant: 09:08:09 at +02:00 is 07:08:09 in UTC. A
    // fraction is kept, and a time without a zone is refused, not taken as local or UTC. Month 13
    // is refused too, not carried into the next year.
    const Case cases[] = {
        {"2024-05-06T07:08:09Z", 1714979289.0},
        {"2024-05-06T07:08:09.250Z", 1714979289.25},
        {"2024-05-06T09:08:09+02:00", 1714979289.0},
        {"2024-05-06T07:08:09", std::nullopt},
        {"2024-13-06T07:08:09Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        auto date = GoogleDriveFile::parseTime(c.text);
        // Fatal on a mismatch, since the expected value is dereferenced below whenever a date was
        // read.
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.seconds) << c.text;
        }
    }
    // The size arrives as a JSON string, not a number, and is converted.
    auto parsed = GoogleDriveFile::fromJSON(nlohmann::json::parse(R"({"id":"a","name":"n","size":"12"})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size, 12);
    // A negative size or one with trailing text costs only the size: the file itself is still
    // read, so it can still be listed.
    for (const char* bad : {R"({"id":"a","name":"n","size":"-1"})", R"({"id":"a","name":"n","size":"12x"})"}) {
        auto file = GoogleDriveFile::fromJSON(nlohmann::json::parse(bad));
        ASSERT_TRUE(file) << bad;
        EXPECT_FALSE(file->size) << bad;
    }
    // A missing or empty id, a missing name, or a value that is not an object rejects the whole
    // entry, in contrast to a bad size.
    for (const char* bad : {R"({"name":"n"})", R"({"id":"","name":"n"})", R"({"id":"a"})", R"([1])"}) {
        EXPECT_FALSE(GoogleDriveFile::fromJSON(nlohmann::json::parse(bad))) << bad;
    }
}

}  // namespace
