#pragma once

#include <QString>

// Environment of the embedded browser engine, prepared before the engine is
// first used. The switches that relax web security and remote debugging are
// for development only and come solely from these environment variables:
//   KEYVANE_WEBENGINE_DEVELOPMENT=1          file access from files, insecure
//                                            localhost and content, no web security
//   KEYVANE_WEBENGINE_REMOTE_DEBUGGING=<port> remote debugging on 127.0.0.1
//                                            (any other non-empty value but "0": 23519)
// The engine's sandbox is switched off only when running as root.
class WebEngineEnvironment
{
public:
    static QString chromiumFlags(bool development, bool runningAsRoot);
    // "127.0.0.1:<port>", or empty when remote debugging is off.
    static QString remoteDebugging(const QString &setting);
    // Sets QTWEBENGINE_CHROMIUM_FLAGS and QTWEBENGINE_REMOTE_DEBUGGING.
    static void apply();
    // The engine draws without the GPU; its pages are shown by Qt Quick's
    // software renderer and no OpenGL is loaded on X11 (which would bring a
    // software rasteriser with its own threads and memory). Settings already
    // in the environment are kept. Call before the application object exists.
    static void useSoftwareRendering();
};
