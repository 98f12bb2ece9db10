#include "platform/imaging/PdfOpening.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

namespace platform {

// The owner's openings still to be answered.
struct PdfOpening::Pending {
    std::atomic<size_t> count{0};
};

struct PdfOpening::State {
    std::mutex mutex;
    bool cancelled = false;
    bool answered = false;
    // The count of the owner that started it, until answered or cancelled:
    // kept here, so that an opening outliving its owner counts down where it
    // counted up.
    std::shared_ptr<Pending> counted;
    // The opening under way, until it is shared: cancel() ends it.
    std::shared_ptr<PdfHelperClient> opening;
    Done done;  // main thread only
};

namespace {

void deliver(const std::shared_ptr<PdfOpening::State>& state, std::shared_ptr<PdfHelperClient> file,
             PdfHelperClient::OpenStatus status) {
    RunLoop::main().post([state, file = std::move(file), status]() mutable {
        PdfOpening::Done done;
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled || state->answered) return;
            state->answered = true;
            done = std::move(state->done);
            if (auto counted = std::exchange(state->counted, nullptr)) --counted->count;
        }
        if (done) done(std::move(file), status);
    });
}

}  // namespace

std::shared_ptr<PdfOpening> PdfOpening::start(const std::string& path, const std::optional<std::string>& password,
                                              Done done) {
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    state->counted = InstanceOwner::shared<Pending>();
    ++state->counted->count;
    auto opening = std::make_shared<PdfOpening>(state);
    PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
    bool known = false;
    // A file that is no PDF by its first bytes is not handed to a drawing
    // process at all.
    if (!PdfHelperClient::looksLikePdf(path)) {
        deliver(state, nullptr, status);
        return opening;
    }
    if (auto found = PdfHelperClient::existingShared(path, password, &status, &known); known) {
        deliver(state, std::move(found), status);
        return opening;
    }
    auto worker = WorkerThread::create("PDF opening", [state, path, password] {
        PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
        auto file = PdfHelperClient::open(path, password, &status, [&state](const std::shared_ptr<PdfHelperClient>& c) {
            std::lock_guard lock(state->mutex);
            if (state->cancelled) {
                c->close();
            } else {
                state->opening = c;
            }
        });
        {
            // From here on the opening is no longer this one's to end: once
            // shared, others may read from it.
            std::lock_guard lock(state->mutex);
            state->opening.reset();
            if (state->cancelled) return;
        }
        deliver(state, PdfHelperClient::share(file), status);
    });
    // No thread to open it on: the file is not read.
    if (!worker->start()) deliver(state, nullptr, PdfHelperClient::OpenStatus::Unreadable);
    return opening;
}

PdfOpening::PdfOpening(std::shared_ptr<State> state) : state_(std::move(state)) {}

PdfOpening::~PdfOpening() { cancel(); }

void PdfOpening::cancel() {
    std::shared_ptr<PdfHelperClient> opening;
    Done dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        if (auto counted = std::exchange(state_->counted, nullptr)) --counted->count;
        opening = std::move(state_->opening);
        dropped = std::move(state_->done);
    }
    if (opening) opening->close();
}

size_t PdfOpening::pendingCount() {
    // Reading never makes the count: none means nothing was opened.
    const auto pending = InstanceOwner::installed<Pending>();
    return pending ? pending->count.load() : 0;
}

bool PdfOpening::isPending() const {
    std::lock_guard lock(state_->mutex);
    return !state_->cancelled && !state_->answered;
}

}  // namespace platform
