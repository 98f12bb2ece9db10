#pragma once
// Fixture of the maker's-service clients: the shell fixture with the
// application launched against a loopback HTTPS fake as its options host,
// the network reachable.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "FakeHttpService.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/imaging/Bitmap.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"
#include "shell/ShellTestSupport.h"

namespace quilltest {

class MakerServiceFixture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        platform::HttpClient::Settings http;
        http.caFile = service.caFile();
        platform::HttpClient::setSettings(http);
    }
    void TearDown() override {
        service.releaseStalls();
        ShellTest::TearDown();
    }
    // Launches with the fake as the options host, the network reachable.
    std::shared_ptr<CAppDelegate> launchAgainstService() {
        CAppConfiguration configuration;
        configuration.optionsHost = "127.0.0.1:" + std::to_string(service.port());
        auto delegate = launch(configuration);
        ReachabilityAutoChecker::startCheckWithReachability(
            platform::Reachability::reachabilityForInternetConnection());
        platform::RunLoop::main().runUntilIdle();
        return delegate;
    }
    // Answers the path with the JSON text.
    void answer(const std::string& path, const std::string& body) {
        service.route(path, [body](const FakeHttpService::Request&) { return FakeHttpService::jsonResponse(body); });
    }
    // Answers the path with these bytes.
    void serveBytes(const std::string& path, std::string bytes, bool chunked = false) {
        service.route(path, [bytes, chunked](const FakeHttpService::Request&) {
            FakeHttpService::Response response;
            response.body = bytes;
            response.contentType = "image/png";
            response.chunked = chunked;
            return response;
        });
    }
    // Waits for a reply of the fake in short steps, so that the driven clock
    // moves about as far as real time does and no time-out of the clients
    // falls due while the loopback server answers.
    static bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (platform::RunLoop::main().runUntil(condition, 0.02)) return true;
        }
        return condition();
    }
    std::string url(const std::string& path) const { return service.baseURL() + path; }
    // A small PNG picture.
    static std::string pngBytes(int side = 4) {
        auto pixels = platform::Bitmap::create(side, side);
        auto image = platform::UIImage::imageWithCGImage(pixels);
        auto png = platform::ImageEncoder::PNGRepresentation(*image);
        return png ? std::string(png->begin(), png->end()) : std::string();
    }

    FakeHttpService service;
};

}  // namespace quilltest
