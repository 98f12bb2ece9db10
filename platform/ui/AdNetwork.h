#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// A request for an advertisement, with the extra parameters the application
// adds.
struct AdRequest {
    std::map<std::string, std::string> extras;
};

// Our stand-in of the advertising service: it never uses the network. It
// records every load it is asked for and answers each a moment later (on
// the main loop) with an advertisement, no fill or an error, as the test
// chose (an advertisement unless told otherwise). Main thread.
class AdNetwork {
public:
    enum class Answer { Ad, NoFill, Error };
    enum class Format { Banner, Interstitial, AppOpen };
    struct Load {
        Format format;
        std::string unitId;
        AdRequest request;
    };

    // The stand-in held by the current owner.
    static AdNetwork& shared();

    void setAnswer(Answer answer) { answer_ = answer; }
    Answer answer() const { return answer_; }
    // Presenting a full-screen advertisement fails while this is set.
    void setRefusePresentation(bool refuse) { refusePresentation_ = refuse; }
    bool refusesPresentation() const { return refusePresentation_; }
    const std::vector<Load>& loads() const { return loads_; }
    size_t loadCount(Format format) const;

    // Records the load and answers it on the main loop: true for an
    // advertisement, false for no fill or an error (with its description).
    void load(Format format, const std::string& unitId, const AdRequest& request,
              std::function<void(bool filled, const std::string& error)> answer);

private:
    Answer answer_ = Answer::Ad;
    bool refusePresentation_ = false;
    std::vector<Load> loads_;
};

}  // namespace platform
