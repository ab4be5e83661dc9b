/*
 * Runs openbox as a child process that lives as long as one object. startOpenbox gives it a
 * temporary folder for its configuration and log, spawns it and then watches two signs at once:
 * the screen's manager selection gaining an owner, and the child ending early. The folder and pid
 * are entered in the object as they come into being, so its destructor can undo a start that
 * stopped halfway. The destructor ends the process before it removes the folder.
 */
#include "xhost/WindowManager.h"

#include "xhost/Deadline.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvolen::xhost
{
namespace
{
// Click to focus: a press of the left button on a window's contents or title focuses and raises it, and the
// press goes on to the window, as in openbox's default configuration. (A binding without modifiers on the
// whole frame, context "Frame", would keep the press from the window.) No key bindings, one desktop.
const char* const configuration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
    <focusLast>yes</focusLast>
  </focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// Reaps the child as well as asking after it, so it answers true only once: a later call gets -1
// from waitpid and returns false. The caller has to keep the first true and must not signal that
// pid afterwards.
bool processHasEnded (int pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == pid;
}
} // namespace

bool WindowManager::screenIsManaged()
{
    ::Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    // For screen 0 this gives "WM_S0".
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
    const bool owned = XGetSelectionOwner (display, XInternAtom (display, selection.c_str(), False)) != None;
    XCloseDisplay (display);
    return owned;
}

std::unique_ptr<WindowManager> WindowManager::startOpenbox (std::string& error)
{
    // This has to come before the spawn: the wait below asks the same question, and a manager
    // already there would pass for the new one.
    if (screenIsManaged())
    {
        error = "another window manager already manages the screen";
        return nullptr;
    }

    std::unique_ptr<WindowManager> manager (new WindowManager());
    char pattern[] = "/tmp/tarvolen-xhost-wm-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
    {
        error = "no temporary folder";
        return nullptr;
    }
    manager->folder = pattern;
    const auto config = manager->folder + "/rc.xml";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openbox reads it.
    std::ofstream (config) << configuration;

    // Its own configuration folder too, so that nothing of the user's (or the machine's autostart) is read.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("XDG_CONFIG_HOME=", 0) != 0)
            environment.emplace_back (*e);
    environment.push_back ("XDG_CONFIG_HOME=" + manager->folder);
    std::vector<char*> envp;
    // The pointers are taken only once the vector is full, since growing it could move the strings
    // they point into.
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string program = "openbox", configOption = "--config-file", noSession = "--sm-disable";
    std::vector<char*> argv{program.data(), configOption.data(), const_cast<char*> (config.c_str()),
                            noSession.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = manager->folder + "/openbox.log";
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error joins standard output after that has been opened on the log; the other way
    // round it would follow the old output.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawnp (&pid, "openbox", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (failed != 0)
    {
        error = "openbox could not be started (scripts/deps installs it)";
        return nullptr;
    }
    manager->pid = pid;

    bool ended = false;
    // The wait ends on either outcome, so ended tells a dead child from a managed screen.
    if (!waitUntil ([&] { return screenIsManaged() || (ended = processHasEnded (pid)); }) || ended)
    {
        error = "openbox did not take the screen: " + manager->log();
        // The child is already reaped and its pid may be reused, so the destructor must not signal
        // it.
        if (ended)
            manager->pid = -1;
        return nullptr;
    }
    return manager;
}

WindowManager::~WindowManager()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        if (!waitUntil ([&] { return processHasEnded (pid); }))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        // The selection can outlast the process for a moment, and a next startOpenbox would then
        // refuse the screen.
        waitUntil ([] { return !screenIsManaged(); });
    }
    if (!folder.empty())
    {
        // The overload with an error code reports a failed removal without throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }
}

std::string WindowManager::log() const
{
    std::ifstream in (folder + "/openbox.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace tarvolen::xhost
