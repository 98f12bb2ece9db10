#pragma once
#include <optional>
#include <string>
#include <vector>

// The values the application is run with that are kept out of the sources:
// the host of the remote-options service, the Dropbox application key, the
// address of the application's store page, the Google client id and the
// maker's addresses that the about screen uses (the Box and OneDrive clients
// read theirs themselves, the container its iCloud container identifier).
// They come from the environment (QUILLMERE_OPTIONS_HOST,
// QUILLMERE_DROPBOX_APP_KEY, QUILLMERE_STORE_URL, QUILLMERE_GOOGLE_CLIENT_ID,
// QUILLMERE_TUTORIAL_HOST, QUILLMERE_FAQ_URL, QUILLMERE_WEBSITE_URL,
// QUILLMERE_SOCIAL_URL, QUILLMERE_TWITTER_URL, QUILLMERE_SUPPORT_MAIL,
// QUILLMERE_FEEDBACK_MAIL,
// QUILLMERE_AD_BANNER_UNIT, QUILLMERE_AD_INTERSTITIAL_UNIT,
// QUILLMERE_SIBLING_DROPBOX_KEYS, QUILLMERE_SIBLING_APPS,
// QUILLMERE_SIBLING_PRO_SUFFIX, QUILLMERE_SIBLING_PHONE_SUFFIX,
// QUILLMERE_SIBLING_STORE_URLS). A
// value not of its expected form is left out, with a message that names the
// variable and never the value.
struct CAppConfiguration {
    // "host" or "host:port": letters, digits, '.', '-' and one port.
    std::optional<std::string> optionsHost;
    // 15 lower-case letters and digits.
    std::optional<std::string> dropboxAppKey;
    // The store page that the recommend menus open and mail.
    std::optional<std::string> storePageURL;
    // Twelve digits, a hyphen, 32 lower-case letters and digits and the
    // provider's client-id domain.
    std::optional<std::string> googleClientId;
    // The maker's service that answers the tutorial request: a host as above.
    std::optional<std::string> tutorialHost;
    // Web addresses (https): the FAQ page, the maker's web site and its page
    // on a social network.
    std::optional<std::string> faqURL;
    std::optional<std::string> webSiteURL;
    std::optional<std::string> socialPageURL;
    // The maker's page on the short-message service the sharing actions
    // also open.
    std::optional<std::string> twitterPageURL;
    // Mail addresses: technical support and feedback.
    std::optional<std::string> supportMail;
    std::optional<std::string> feedbackMail;
    // The advertising units of the banners and of the full-screen
    // advertisements: the service's publisher prefix (lower-case letters and
    // hyphens), 16 digits, "/" and 10 digits.
    std::optional<std::string> adBannerUnitId;
    std::optional<std::string> adInterstitialUnitId;
    // The maker's other applications, each list comma-separated: their
    // Dropbox application keys (of the form of dropboxAppKey; the redirect
    // schemes "db-" + key) and their names (letters and digits; the schemes
    // "TarnwellAppsReciever" + name).
    std::vector<std::string> siblingDropboxKeys;
    std::vector<std::string> siblingApplicationNames;
    // The edition suffixes of those names (of the same form): the
    // professional edition's and the phone-only edition's. The plain
    // edition has none.
    std::string siblingProSuffix = "Pro";
    std::string siblingPhoneSuffix = "Phone";
    // The store pages of the applications the pad's application list shows,
    // comma-separated web addresses in the list's order (ten).
    std::vector<std::string> siblingStoreLinks;

    static CAppConfiguration fromEnvironment();

    // The form checks, one per value.
    static bool isHost(const std::string& text);
    static bool isDropboxAppKey(const std::string& text);
    // "https://" and a host, then printable characters without spaces.
    static bool isWebAddress(const std::string& text);
    // A local part of letters, digits and "._+-", one "@" and a domain name.
    static bool isMailAddress(const std::string& text);
    static bool isAdUnitId(const std::string& text);
    // 1 to 64 ASCII letters and digits.
    static bool isApplicationName(const std::string& text);

    // Whether the name, after the scheme prefix of the maker's other
    // applications, is a configured name, plain or with an edition suffix.
    bool isSiblingApplicationScheme(const std::string& nameWithEdition) const;

    // The host part of optionsHost (without the port), for the network watch.
    std::optional<std::string> optionsHostName() const;
};
