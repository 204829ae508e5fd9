/*
 * Plays the person at the screen for tests. Each UserInteraction method appends a Call describing
 * its arguments to calls, then takes the next answer from that method's own queue, or a fixed
 * answer when the queue is empty. Tests fill the public answer queues before driving the code, and
 * read calls, callsOf or messageTexts afterwards. processEvents and cancelRequested share
 * eventPumps, so a test can make Cancel appear after a chosen number of pumps.
 */
#include "kit/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillbox::test {

namespace {
// Moves the oldest queued answer out and returns it; an empty queue yields nullopt, which each
// caller turns into its unscripted answer with value_or.
template <class T>
std::optional<T> takeFront(std::deque<T>& queue) {
    if (queue.empty()) {
        return std::nullopt;
    }
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
}  // namespace

MessageAnswer ScriptedInteraction::showMessage(const QString& text, const QString& title,
                                               MessageIcon icon, MessageButtons buttons) {
    calls.push_back(Call{Kind::Message, text, title, icon, buttons, {}, false});
    return takeFront(messageAnswers).value_or(MessageAnswer::Ok);
}

std::optional<QString> ScriptedInteraction::inputBox(const QString& prompt, const QString& title,
                                                     const QString& defaultText) {
    calls.push_back(Call{Kind::Input,
                         prompt,
                         title,
                         MessageIcon::None,
                         MessageButtons::OkCancel,
                         {defaultText},
                         false});
    // The queue holds optional answers, so the taken value is nested: an empty queue and a queued
    // nullopt both end as nullopt, which reads as a cancelled input.
    return takeFront(inputAnswers).value_or(std::nullopt);
}

LoginAnswer ScriptedInteraction::askLogin(const QString& userName, const QString& password) {
    calls.push_back(Call{Kind::Login,
                         {},
                         {},
                         MessageIcon::None,
                         MessageButtons::OkCancel,
                         {userName, password},
                         false});
    // Unscripted, the login comes back with the same texts it was given and false in its last
    // field.
    return takeFront(loginAnswers).value_or(LoginAnswer{userName, password, false});
}

std::optional<QString> ScriptedInteraction::chooseRecipient(const QStringList& addressBook) {
    calls.push_back(
        Call{Kind::Recipient, {}, {}, MessageIcon::None, MessageButtons::Ok, addressBook, false});
    // Unscripted, the result holds an empty string, which differs from nullopt (closed without
    // OK).
    return takeFront(recipientAnswers).value_or(std::optional<QString>(QString()));
}

bool ScriptedInteraction::sendBurnedInAnyway(const QStringList& files) {
    calls.push_back(
        Call{Kind::BurnedIn, {}, {}, MessageIcon::None, MessageButtons::Ok, files, false});
    return takeFront(burnedInAnswers).value_or(false);
}

bool ScriptedInteraction::approveBlackout(const std::vector<BlackoutPreview>& layouts) {
    QStringList rules;
    for (const BlackoutPreview& layout : layouts) {
        rules << layout.rule;
        // Checked at the moment of the call, so a copy deleted later still shows up in
        // blackoutCopiesOnDisk.
        if (QFileInfo(layout.copy).isFile()) {
            blackoutCopiesOnDisk << layout.copy;
        }
    }
    calls.push_back(
        Call{Kind::Blackout, {}, {}, MessageIcon::None, MessageButtons::Ok, rules, false});
    blackoutShown.push_back(layouts);
    // Unscripted layouts are approved, whereas sendBurnedInAnyway refuses by default.
    return takeFront(blackoutAnswers).value_or(true);
}

void ScriptedInteraction::showDownloadInfo(const QString& message) {
    calls.push_back(
        Call{Kind::DownloadInfo, message, {}, MessageIcon::None, MessageButtons::Ok, {}, false});
}

void ScriptedInteraction::openMailClient(const QString& mailtoUrl) {
    calls.push_back(
        Call{Kind::Mail, mailtoUrl, {}, MessageIcon::None, MessageButtons::Ok, {}, false});
}

void ScriptedInteraction::setWaitCursor(bool on) {
    calls.push_back(Call{Kind::WaitCursor, {}, {}, MessageIcon::None, MessageButtons::Ok, {}, on});
}

void ScriptedInteraction::processEvents() {
    ++eventPumps;
    QCoreApplication::processEvents();
}

std::vector<ScriptedInteraction::Call> ScriptedInteraction::callsOf(Kind kind) const {
    std::vector<Call> out;
    for (const Call& call : calls) {
        if (call.kind == kind) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<QString> ScriptedInteraction::messageTexts() const {
    std::vector<QString> out;
    for (const Call& call : callsOf(Kind::Message)) {
        out.push_back(call.text);
    }
    return out;
}

bool ScriptedInteraction::cancelRequested() const {
    // Example: with cancelAtPump 2 this is false after one pump and true from the second pump on;
    // 0 makes it true before any pump has happened.
    return cancelAtPump >= 0 && eventPumps >= cancelAtPump;
}

}  // namespace quillbox::test
