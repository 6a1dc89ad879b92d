// The person's road to software updates: the menu command, the reminder card
// and the tab strip's button all end here.

#include "app/Alerts.h"
#include "app/AppDelegate.h"
#include "app/DefaultHandler.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/MorvexUpdater.h"
#include "app/MorvexVersion.h"

namespace morvex {

// Runs one update check from start to answer. If the updater cannot check now, it returns without
// showing anything. Otherwise the outcome arrives in a callback, becomes a single prompt, and the
// session is finished only once that prompt has been answered.
void AppDelegate::checkForUpdates() {
    if (!m_updater->canCheckForUpdates()) return;
    // Both callbacks hold only this weak handle, so neither keeps the delegate alive. Each locks
    // it again before use, because the delegate may go away during the check or while the prompt
    // is open.
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    m_updater->checkForUpdates([lifetime](UpdateCheckOutcome outcome) {
        auto alive = lifetime.lock();
        if (!alive) return;
        AppDelegate& self = **alive;
        Gtk::Window* parent = self.m_activeContext ? self.m_activeContext->window() : nullptr;
        Prompt prompt;
        switch (outcome.kind) {
        case UpdateCheckOutcome::Kind::available:
            // An available outcome must carry a release, since it is dereferenced here without a
            // test.
            prompt = {.message = "Morvex " + outcome.release->version + " is available",
                      .informative = "You have version " + std::string(morvexVersion()) +
                                     ". Open the release page to download it.",
                      .buttons = {"Open Release Page", "Not Now"},
                      .cancelIndex = 1,
                      .style = Prompt::Style::information};
            break;
        case UpdateCheckOutcome::Kind::upToDate:
            prompt = {.message = "Morvex is up to date",
                      .informative = "Version " + std::string(morvexVersion()) + " is the newest version.",
                      .buttons = {"OK"},
                      .style = Prompt::Style::information};
            break;
        case UpdateCheckOutcome::Kind::failed:
            prompt = {.message = "Morvex couldn\u2019t check for updates",
                      .informative = outcome.message,
                      .buttons = {"OK"},
                      .style = Prompt::Style::warning};
            break;
        }
        // Copied out because `outcome` ends with this callback, while the prompt's answer comes
        // later.
        auto release = outcome.release;
        showPrompt(parent, std::move(prompt), [lifetime, release](int choice) {
            auto alive = lifetime.lock();
            if (!alive) return;
            AppDelegate& self = **alive;
            // Choice 0 is also the plain "OK" of the other two prompts, so the release has to be
            // tested as well.
            if (release && choice == 0) openWithDefaultHandler(release->url);
            self.m_updater->finishSession();
        });
    });
}

} // namespace morvex
