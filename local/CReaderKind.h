#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGReaderViewController;
class CReaderChild;
class CSkimItem;

// What the viewer hub opens a child on: the files it pages through, the
// current one, and the password of an encrypted PDF (none asked yet: none).
struct CReaderOpening {
    std::vector<std::string> paths;
    int64_t index = 0;
    std::optional<std::string> password;
    // Preview items made ahead for the files, one per path (none: not made).
    std::vector<std::shared_ptr<CSkimItem>> preparedItems{};

    const std::string& currentFile() const;
};

// One kind of viewer the hub shows: the files it takes, the child that shows
// them, and the hub's rules for it (bar buttons, paging, toolbar, print,
// playback). Each kind is defined beside its child (CPDFReaderChild::
// readerKind(), ...) and the application installs them in order in
// app/ReaderKinds.cpp; the hub reads the kind of its type and asks nothing
// else about the type. Installed kinds live in the current instance owner.
struct CReaderKind {
    using Hub = std::weak_ptr<CGReaderViewController>;
    using Make = std::function<std::shared_ptr<CReaderChild>(const Hub& hub, const CReaderOpening& opening)>;

    // The hub's file type (CGReaderViewController::kTypePDF, ...) and a short
    // name of the kind ("pdf", "video", ...).
    int32_t type = 0;
    std::string name{};
    // The file extensions it takes, in lower case; with needsPreview, only
    // files the preview service can show.
    std::vector<std::string> extensions{};
    bool needsPreview = false;
    // Tells its files by their content when a file is classified (a PDF by
    // its head); without it, by what it takes.
    std::function<bool(const std::string& path)> recognises{};
    // The child on the opening; the hub shows an empty screen without one.
    Make make{};

    // The child's controller becomes the hub's child controller (its
    // appearance calls run); else its view is only added. fillsHub: the view
    // takes the hub's whole bounds once added.
    bool childController = false;
    bool fillsHub = false;
    // A child controller's view goes above the hub's other views (else
    // behind them).
    bool childOnTop = false;
    // Pages through the files: next and previous in the navigation bar, the
    // hub's paging and the shown file followed.
    bool pages = false;
    // Previous and next in the file viewer's bottom toolbar.
    bool toolbarPages = false;
    // The thumbnail grid's button (navigation bar) and pdfThumb.
    bool thumbnails = false;
    // A locked file asks for its password before the child is made.
    bool asksPassword = false;
    bool prints = false;
    // The media player: play, pause, stop, gestures, paused in the background.
    bool plays = false;
    // Loads its document as it appears, unloads it as the child goes.
    bool loadsDocument = false;
    // The hub polls the child's shown file every 0.5 s while it is on screen.
    bool pollsShownFile = false;
    // Prepares copies of its files: a loading cover while one is paged to,
    // the preparations cancelled and the copies removed as it goes.
    bool preparesCopies = false;

    // Whether the kind takes the file (by extension and preview service).
    bool takes(const std::string& path) const;
    // Whether a file being classified is of this kind.
    bool isKindOf(const std::string& path) const;

    // The installed kinds, held by the current owner.
    struct Table;
    // Makes the kind the installed kind of its type (replacing one installed
    // before in its place, else after the others), in the current owner.
    static void install(CReaderKind kind);
    // Every installed kind, in the order of installation: the order in which
    // a file is classified.
    static std::vector<std::shared_ptr<const CReaderKind>> installed();
    // The installed kind of the type; empty when there is none.
    static std::shared_ptr<const CReaderKind> ofType(int32_t type);
};
