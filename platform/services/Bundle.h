#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

// One argument for Bundle::format: a text, a signed or unsigned integer or a
// floating-point number.
class FormatArg {
public:
    using Value = std::variant<std::string, int64_t, uint64_t, double>;

    FormatArg(const std::string& v) : value_(v) {}
    FormatArg(std::string&& v) : value_(std::move(v)) {}
    FormatArg(const char* v) : value_(std::string(v ? v : "(null)")) {}
    FormatArg(bool v) : value_(int64_t(v ? 1 : 0)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : value_(int64_t(v)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    FormatArg(T v) : value_(uint64_t(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(double(v)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// The application's bundle: its version texts, its resources folder and its
// localised string tables.
//
// The resources folder is, in order: the one set with setResourcesPath, the
// QUILLMERE_RESOURCES environment variable, or the first "resources" folder
// found beside the executable or in one of its parent folders.
//
// A string table <name> of language <lang> is the file
// <resources>/<lang>.lproj/<name>.strings holding "key" = "value"; lines with
// /* */ and // comments. Lookup tries the preferred languages, then "en".
class Bundle {
public:
    // The bundle of the current owner.
    static Bundle& mainBundle();

    void setResourcesPath(const std::string& path);  // empty: back to automatic
    std::string resourcesPath() const;
    // <resources>/<name>.<ext>, or <resources>/<folder>/<name>.<ext>; absent
    // when no such file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& extension,
                                               const std::string& folder = "") const;

    // From <resources>/Info.plist, else the built-in values.
    std::string shortVersionString() const;  // "CFBundleShortVersionString"
    std::string bundleVersion() const;       // "CFBundleVersion"
    std::string bundleIdentifier() const;    // "CFBundleIdentifier"
    std::optional<std::string> infoValue(const std::string& key) const;

    // Languages tried in order; defaults to the language of LANG, then "en".
    void setPreferredLanguages(std::vector<std::string> languages);
    std::vector<std::string> preferredLanguages() const;

    // The text of `key` in `table` ("Localizable" is the default table of the
    // platform; most of the system uses "InfoPlist"); the key itself when
    // absent.
    std::string localizedString(const std::string& key, const std::string& table = "InfoPlist") const;
    // Drops cached tables and Info.plist (after the files or the path change).
    void reload();

    // Fills %@ %s %d %i %u %ld %lld %lu %llu %x %X %f %e %g %c and %% (with
    // flags, width, precision and positional %1$@ forms). A missing argument
    // leaves its placeholder in the text; surplus arguments are ignored; an
    // argument of another kind is shown as best it can. The template is never
    // given to printf.
    static std::string formatArgs(const std::string& templ, const std::vector<FormatArg>& args);
    template <typename... Args>
    static std::string format(const std::string& templ, Args&&... args) {
        return formatArgs(templ, std::vector<FormatArg>{FormatArg(std::forward<Args>(args))...});
    }

    // The key/value pairs of a strings file's text; absent when it is malformed.
    static std::optional<std::map<std::string, std::string>> parseStrings(const std::string& text);

private:
    Bundle() = default;
    std::string resourcesPathLocked() const;
    const std::map<std::string, std::string>& tableLocked(const std::string& lang,
                                                          const std::string& table) const;
    void loadInfoLocked() const;

    mutable std::mutex mutex_;
    std::string explicitPath_;
    std::vector<std::string> languages_;
    mutable std::map<std::string, std::map<std::string, std::string>> tables_;  // "lang/table"
    mutable std::optional<std::map<std::string, std::string>> info_;
};

}  // namespace platform
