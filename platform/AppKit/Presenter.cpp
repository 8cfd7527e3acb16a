/*
 * Picks who talks to the user, by looking through process-wide state under one mutex: an installed
 * presenter, then the last registered window presenter, then the scripted one.
 */
#include <AppKit/Presenter.h>

#include <AppKit/ScriptedPresenter.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {
namespace {

std::mutex gMutex;
std::shared_ptr<Presenter> gInstalled;
// Plain pointers, not owned, newest last; a presenter has to unregister before it is destroyed.
std::vector<Presenter*> gWindowPresenters;

} // namespace

ScriptedPresenter& defaultScriptedPresenter() {
    static ScriptedPresenter* presenter = new ScriptedPresenter;
    return *presenter;
}

Presenter& currentPresenter() {
    std::lock_guard lock(gMutex);
    if (gInstalled) return *gInstalled;
    if (!gWindowPresenters.empty()) return *gWindowPresenters.back();
    return defaultScriptedPresenter();
}

void setPresenter(std::shared_ptr<Presenter> presenter) {
    std::lock_guard lock(gMutex);
    gInstalled = std::move(presenter);
}

void registerWindowPresenter(Presenter* presenter) {
    std::lock_guard lock(gMutex);
    gWindowPresenters.push_back(presenter);
}

void unregisterWindowPresenter(Presenter* presenter) {
    std::lock_guard lock(gMutex);
    std::erase(gWindowPresenters, presenter);
}

void beep() {
    // The lookup has released gMutex by the time the presenter beeps, so its beep may call
    // setPresenter without a deadlock.
    currentPresenter().beep();
}

} // namespace plat
