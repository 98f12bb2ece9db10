/*
 * Opens a PDF through the shared helper client and ties it to a saved reading position. The
 * constructor goes in order: open the file, read its size and date, settle the identifier, count
 * the pages, then look up the saved page under that identifier. Saving merges one entry into the
 * property list that all documents share.
 */
#include "platform/imaging/PdfDocument.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "platform/imaging/PdfHelperClient.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/PropertyList.h"
#include "platform/services/TextUtils.h"

namespace platform {

namespace {
const char kStatePage[] = "page";
const char kStateDate[] = "date";

// Lower layers failing gives an empty string, and saveState refuses to write under an empty
// identifier.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EvpMdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    return TextUtils::hexString(std::string_view(reinterpret_cast<const char*>(digest), length), false);
}
}  // namespace

std::string PdfDocument::stateFilePath() { return Container::libraryPath() + "/" + kStateFileName; }

std::shared_ptr<PdfDocument> PdfDocument::withDocumentFilePath(const std::string& path,
                                                               const std::optional<std::string>& password) {
    auto document = std::make_shared<PdfDocument>(path, password);
    if (!document->file_) return nullptr;
    return document;
}

PdfDocument::PdfDocument(std::string path, std::optional<std::string> password)
    : path_(std::move(path)), password_(std::move(password)) {
    PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
    file_ = PdfHelperClient::shared(path_, password_, &status);
    if (!file_) return;
    readFileFacts();
    if (auto id = file_->pdfId()) {
        guid_ = *id;
    } else {
        // A 1200-byte file "/a.pdf" without a date is hashed as "/a.pdf", "1200" and "0.000" on
        // separate lines. A changed size or date therefore gives a new identifier, and the old
        // saved page is no longer found.
        char facts[96];
        std::snprintf(facts, sizeof facts, "\n%llu\n%.3f", static_cast<unsigned long long>(fileSize_),
                      fileDate_ ? fileDate_->timeIntervalSince1970() : 0.0);
        guid_ = sha256Hex(path_ + facts);
    }
    // A locked file keeps the document but stops here: with a page count of 0, restoring a saved
    // page would clamp it to 1.
    if (status != PdfHelperClient::OpenStatus::Opened) return;
    pageCount_ = file_->pageCount();
    if (auto saved = PropertyList::readFile(stateFilePath())) {
        if (const PlistValue* entry = saved->valueForKey(guid_)) {
            if (const PlistValue* page = entry->valueForKey(kStatePage)) setPageNumber(page->integerValue().value_or(1));
            if (const PlistValue* date = entry->valueForKey(kStateDate)) lastOpen_ = date->dateValue();
        }
    }
}

// With 12 pages a saved 40 becomes 12; with none the range is 1..1.
void PdfDocument::setPageNumber(int64_t page) { pageNumber_ = std::clamp<int64_t>(page, 1, std::max<int64_t>(1, pageCount_)); }

void PdfDocument::readFileFacts() {
    if (auto attributes = FileManager::attributesOfItem(path_)) {
        fileSize_ = attributes->size;
        fileDate_ = attributes->modificationDate;
    }
}

void PdfDocument::updateProperties() {
    readFileFacts();
    if (!file_ || file_->isLocked()) return;
    // A file replaced since it was opened is opened again.
    if (auto again = PdfHelperClient::shared(path_, password_)) file_ = again;
    pageCount_ = file_->pageCount();
    // The new count may be smaller, so the current page is clamped again.
    setPageNumber(pageNumber_);
}

bool PdfDocument::saveState() const {
    // A document whose pages were never readable must not overwrite a good saved page with 1.
    if (guid_.empty() || pageCount_ <= 0) return false;
    PlistValue state;
    // The whole list is read and written back, so the entries of other documents survive.
    if (auto saved = PropertyList::readFile(stateFilePath()); saved && saved->isDictionary()) state = *saved;
    PlistValue::Dictionary entry;
    entry[kStatePage] = PlistValue(pageNumber_);
    if (lastOpen_) entry[kStateDate] = PlistValue(*lastOpen_);
    (*state.dictionaryPtr())[guid_] = PlistValue(std::move(entry));
    OwnedFolder::named("Library")->ready();
    return PropertyList::writeFile(state, stateFilePath());
}

}  // namespace platform
