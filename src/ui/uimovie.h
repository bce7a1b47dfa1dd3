#pragma once
// A view that plays a movie inside an interface page. This system has no movie decoder: its
// player opens nothing, so a movie view stays empty and reports that it is not playing; pages
// may still hold the element and call its script functions. Main thread only.
#include "trel/view.h"

#include <cstdint>
#include <memory>
#include <string>

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    virtual bool Open(const std::string& name) = 0;
    virtual void Play(uint32_t startTime) = 0;
    virtual void Stop() = 0;
    virtual void Rewind() = 0;
    virtual void Update() = 0;
    virtual void Draw(float x, float y, float right, float top) = 0;
    virtual void SetRect(float x, float y, float right, float top) = 0;
    virtual void Visible(bool shown) = 0;
    virtual bool IsPlaying() const = 0;
};

// The player of this system: opens nothing.
std::unique_ptr<MoviePlayer> uiMakeMoviePlayer();

class uiMovieView : public Trel::View {
public:
    uiMovieView() = default;
    ~uiMovieView() override = default;
    void Draw() override;
    void Show() override;
    void Hide() override;
    // A new player opened on the movie; it replaces the current one when it opens. True when
    // a player opened.
    bool Load(const std::string& name);
    MoviePlayer* Player() const { return player_.get(); }

private:
    std::unique_ptr<MoviePlayer> player_;
    float rect_[4] = {0, 0, 0, 0};
};

// Registers the "movie" element and its script class.
void uiRegisterMovieElements();
