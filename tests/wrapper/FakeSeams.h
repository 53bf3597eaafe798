#pragma once
// A disc and a system made up in memory: which libraries load, what the installer
// mends, the user's answers, and a log of everything the worker did that a person or
// the system would notice.

#include "wrapper/RuntimeFiles.h"
#include "wrapper/Vantrel.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

struct FakeSeams : vantrel::Seams
{
    std::set<std::string> missing;                  // sonames that do not load
    std::string widgetsFile = "libQt6Widgets.so.6.4.2"; // the versioned library's real file
    bool administrator = true;
    bool installerPresent = true;
    bool playerPresent = true;
    bool answer = true;                             // the user's answer to the question
    bool throwOnLoad = false;
    std::function<void()> installer;               // what the installer does when it runs
    std::vector<std::string> log;

    bool loadLibrary(const std::string& soname, std::string* realFile) override
    {
        if (throwOnLoad)
            throw std::runtime_error("loader failed");
        if (missing.count(soname))
            return false;
        if (realFile)
            *realFile = soname == vantrel::kRuntimeLibraries.back() ? widgetsFile : soname;
        return true;
    }
    bool isAdministrator() override { return administrator; }
    std::string programFolder() override { return "/media/disc"; }
    bool isStartable(const std::string& path) override
    {
        if (path == "/media/disc/Install/setup")
            return installerPresent;
        if (path == "/media/disc/Pivash")
            return playerPresent;
        return false;
    }
    bool runAndWait(const std::string& path, const std::vector<std::string>& args) override
    {
        log.push_back("run " + join(path, args));
        if (installer)
            installer();
        return true;
    }
    bool startDetached(const std::string& path, const std::vector<std::string>& args) override
    {
        log.push_back("start " + join(path, args));
        return true;
    }
    void show(const std::string& text, vantrel::Icon icon) override
    {
        log.push_back(std::string(iconName(icon)) + ": " + text);
    }
    bool ask(const std::string& text) override
    {
        log.push_back("ask: " + text);
        return answer;
    }
    void postQuit(int exitCode) override { log.push_back("quit " + std::to_string(exitCode)); }

    static std::string join(const std::string& path, const std::vector<std::string>& args)
    {
        std::string s = path;
        for (const auto& a : args)
            s += " [" + a + "]";
        return s;
    }
    static const char* iconName(vantrel::Icon icon)
    {
        switch (icon) {
        case vantrel::Icon::None: return "plain";
        case vantrel::Icon::Information: return "information";
        case vantrel::Icon::Question: return "question";
        case vantrel::Icon::Error: return "error";
        }
        return "?";
    }
};
