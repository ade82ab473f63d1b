/*
 * Stands in for the person at the screen: a test queues answers, runs code that asks through the
 * Questions interface, then reads back what was asked. Each kind of question has its own queue,
 * used front to back, so order counts within a kind but not between kinds. Every call is recorded
 * before an answer is looked up, so a question without one still shows in the record when
 * std::logic_error is thrown. Plain messages need no answer.
 */
#pragma once

// Modal questions answered from a script, for the tests of every layer that asks them.

#include "model/Questions.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qw::test {

/// Answers the modal questions from a script and keeps what was asked.
class ScriptedQuestions : public Questions {
public:
    struct Asked {
        std::string kind, text, title;
        Icon icon;
    };
    std::vector<Asked> asked;
    // Must hold one entry for every yes/no question expected; answers left over after the run
    // raise no error, so a test that cares has to check that the queue is empty.
    std::deque<bool> yesNoAnswers;
    std::deque<SaveChoice> saveAnswers;
    std::deque<SaveOntoChoice> saveOntoAnswers;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> browseAnswers;
    /// Runs while a yes/no question is shown, as the window's events would (a signal that ends
    /// the program, say).
    std::function<void()> whileAsked;

    void message(const std::string& text, const std::string& title, Icon icon) override
    {
        asked.push_back({"message", text, title, icon});
    }
    bool askYesNo(const std::string& text, const std::string& title, Icon icon) override
    {
        asked.push_back({"yesno", text, title, icon});
        // Runs after the question is recorded and before the queue is checked, so the callback can
        // see the question in `asked` and may still add the answer that is taken below.
        if (whileAsked) {
            whileAsked();
        }
        if (yesNoAnswers.empty()) {
            throw std::logic_error("unexpected question: " + text);
        }
        const bool a = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return a;
    }
    SaveChoice askSaveChanges(const std::string& text, const std::string& title) override
    {
        asked.push_back({"save", text, title, Icon::None});
        if (saveAnswers.empty()) {
            throw std::logic_error("unexpected save question: " + text);
        }
        const SaveChoice a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    SaveOntoChoice askSaveOnto(const std::string& text, const std::string& title) override
    {
        asked.push_back({"saveonto", text, title, Icon::Warning});
        if (saveOntoAnswers.empty()) {
            throw std::logic_error("unexpected question before saving: " + text);
        }
        const SaveOntoChoice a = saveOntoAnswers.front();
        saveOntoAnswers.pop_front();
        return a;
    }
    std::string inputBox(const std::string& prompt, const std::string& title) override
    {
        asked.push_back({"input", prompt, title, Icon::None});
        if (inputAnswers.empty()) {
            throw std::logic_error("unexpected input box: " + prompt);
        }
        std::string a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    /// Every browser asked for, in full; `asked` holds its caption and first pattern.
    std::vector<BrowseRequest> browsed;
    std::string browseFile(const BrowseRequest& request) override
    {
        asked.push_back(
            {"browse", request.caption, request.patterns.empty() ? "" : request.patterns.front(), Icon::None});
        browsed.push_back(request);
        if (browseAnswers.empty()) {
            throw std::logic_error("unexpected browser: " + request.caption);
        }
        std::string a = browseAnswers.front();
        browseAnswers.pop_front();
        return a;
    }
    std::vector<std::string> messages() const
    {
        // Keeps the order in which the messages came and skips the other kinds, so a test can
        // compare the texts with a plain list.
        std::vector<std::string> out;
        for (const auto& a : asked) {
            if (a.kind == "message") {
                out.push_back(a.text);
            }
        }
        return out;
    }
};

} // namespace qw::test
