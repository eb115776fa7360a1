'use strict';
// Which helper program holds the hotkeys here, how it is started, which way
// it goes (on Linux under Wayland: the desktop's portal), and what its
// refusals and failures mean on this platform. The package carries one
// program per platform and arch under bin/, in a folder named as Node.js
// names them: bin/win32-x64/main2.exe, bin/linux-x64/main2 and
// bin/linux-arm64/main2. Which one runs here is a row of PLATFORMS.

const os = require('os');
const path = require('path');
const { HotkeyError, setupFailed } = require('./errors.js');

const CHECK_THE_UNPACKING = 'Usually it is not there: in a packaged Electron app unpack it from app.asar ' +
    '(electron-builder "asarUnpack", Electron Forge "packagerConfig.asar.unpack"), with a bundler keep ' +
    'hotkey-reporter external, or point HOTKEY_REPORTER_BINARY at it';

// The same combination twice in one app: the helper refuses the second.
function takenHere(key, refuses, error) {
    return new HotkeyError('TAKEN', `${key} is taken by another hotkey of this app: register() gave it a Hotkey ` +
        `for ${key} already, and ${refuses} (error ${error}). Use that Hotkey, or free it first with its ` +
        `unregister() or unregister('${key}'); or pick another key.`);
}

// The helper went before it answered for key, and the platform knows no more than `why`.
function endedEarly(key, code, signal, why) {
    return setupFailed(signal
        ? `the helper for ${key} was ended from outside before it answered.`
        : `the helper for ${key} ended without an answer (exit status ${code}). ${why}`);
}

// Each platform's helper: the first package whose program a binaryPath may
// name, how to spawn it, and its refusals and failures in its own words.
const WINDOWS = {
    since: '3.0',
    // Its standard error is unread, since it writes nothing there: under
    // Wine a pipe there stayed open after the helper had ended, and kept the
    // app running with it.
    spawnOptions: { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true },
    // It knows of no desktop portal: no app id and no descriptions go to it.
    portal: false,
    session: () => ({ portal: false }),
    refusal(key, error, ours) {
        if (ours) return takenHere(key, 'Windows refuses a combination twice', error);
        return new HotkeyError('TAKEN', error === '1409'
            ? `${key} is taken: another program holds it, or Windows keeps it for itself (error 1409). ` +
              'Pick another combination, or end the program that holds it.'
            : `${key} is taken: Windows refused it (error ${error}). Pick another combination.`);
    },
    // Its first line "-2": its window class was refused.
    cannotStart: (key) => setupFailed(`the helper for ${key} could not register its window class and has ended.`),
    endedEarly: (key, code, signal) => endedEarly(key, code, signal, 'Windows may have refused its hidden window: ' +
        'is there a desktop (not a service session)? Security software ending new programs causes it too.'),
    notStarted: `${CHECK_THE_UNPACKING}; or security software removed or blocked it (EPERM, EACCES, UNKNOWN): ` +
        'allow the file there.',
};

// The Linux helper's words for the way it goes (the variable that forces
// one, its values), and the start of the line it writes on standard error
// when under Wayland it found no portal and went through X11 grabs. Its
// refusals through the portal are desktop.js's.
const { BACKEND_VARIABLE, BACKEND_PORTAL, BACKEND_X11, X11_UNDER_WAYLAND_START } = require('./protocol.js');

const LINUX = {
    // The first with --app-id and descriptions, which this package sends.
    since: '3.2',
    // A process group of its own: Ctrl+C in a terminal and a terminal's
    // hang-up reach the app alone, which then ends the helper by closing its
    // input. Its input is a socket pair whose ends Node opens close-on-exec,
    // so no other child of the app holds a copy that would keep it open
    // after the app has gone. Its standard error is read, for the lines that
    // say it went through X11 grabs under Wayland, that the portal refused
    // the app id, and why there is no X display.
    spawnOptions: { stdio: ['pipe', 'pipe', 'pipe'], detached: true },
    // Under Wayland it may go through the desktop's portal, which shows an
    // add's description and wants the app id.
    portal: true,
    /**
     * The session as the helper will find it in the environment it
     * inherits: whether it goes to the portal (under Wayland it may yet find
     * none and fall back to X11 grabs, saying so on standard error), and what
     * a -2 would then mean.
     * @param {Record<string, string | undefined>} env
     */
    session(env) {
        const forced = env[BACKEND_VARIABLE];
        const wayland = Boolean(env.WAYLAND_DISPLAY) || env.XDG_SESSION_TYPE === 'wayland';
        return { portal: forced === undefined ? wayland : forced === BACKEND_PORTAL, forced, display: env.DISPLAY };
    },
    // Its line on standard error that it went through X11 grabs under Wayland.
    fellBack: (line) => line.startsWith(X11_UNDER_WAYLAND_START),
    refusal(key, error, ours, session) {
        if (error === '256') {
            return new HotkeyError('NO_KEY', `${key} cannot be registered: ${session.portal ? 'Linux has no key for it'
                : 'the current keyboard layout has no key for it, or none for one of its modifiers'} (error 256), ` +
                'so it could never be pressed. Pick another key, or a layout that has it.');
        }
        // The portal holds nobody else's: a 10 there is a combination this helper has, perhaps still being asked for.
        if (session.portal && error === '10') return takenHere(key, 'the helper refuses a combination twice', error);
        if (ours) return takenHere(key, 'the helper refuses a combination twice, as Windows does', error);
        return new HotkeyError('TAKEN', error === '10'
            ? `${key} is taken: X said BadAccess (error 10), another X client holds it, such as the desktop's ` +
              'own shortcuts or another app, or the X server keeps it (Ctrl+Alt+F1 to F12 switch terminals). ' +
              'Pick another combination, or end the program that holds it.'
            : `${key} is taken: X refused it (error ${error}). Pick another combination.`);
    },
    // Its first line "-2": no X display, or none that answers; where it went for the portal, no portal either.
    cannotStart(key, session) {
        const where = session.display ? `nothing answers at DISPLAY=${session.display}` : 'DISPLAY is not set';
        if (session.portal && session.forced === BACKEND_PORTAL) {
            return new HotkeyError('NO_PORTAL', `hotkey-reporter cannot register ${key}: ${BACKEND_VARIABLE}=` +
                `${BACKEND_PORTAL} sends the helper to the desktop portal, and the session bus offers no ` +
                `GlobalShortcuts portal. Unset ${BACKEND_VARIABLE}, or run the app in the desktop's session.`);
        }
        if (session.portal) {
            return new HotkeyError('NO_PORTAL', `hotkey-reporter cannot register ${key}: this Wayland desktop offers ` +
                `no GlobalShortcuts portal on the session bus, and there is no X display to fall back on (${where}). ` +
                'Global hotkeys under Wayland need a desktop whose portal has GlobalShortcuts, or XWayland.');
        }
        return new HotkeyError('NO_DISPLAY', `hotkey-reporter found no X display to register ${key} on: ${where}. ` +
            'Hotkeys on Linux need an X11 session (or XWayland): run the app in the desktop session, or set ' +
            'DISPLAY to its display, such as :0.');
    },
    endedEarly(key, code, signal, session) {
        // Through the portal it ends with 1 once the portal has left the session bus.
        if (session.portal && code === 1) {
            return new HotkeyError('PORTAL_FAILED', "the desktop's GlobalShortcuts portal went away before it " +
                `answered for ${key} (the helper ended with status 1). Try again once the desktop session runs.`);
        }
        return endedEarly(key, code, signal, code === 2
            ? `It refused how it was started: ${BACKEND_VARIABLE} must be ${BACKEND_PORTAL}, ${BACKEND_X11} or unset, ` +
              `and a main2 before ${LINUX.since} takes no --app-id.`
            : 'It needs glibc 2.34 or later, libxcb and libxcb-xkb (without one the system ends it with ' +
              'status 127), and an X server that stays.');
    },
    notStarted: `${CHECK_THE_UNPACKING}; or it may not be run (EACCES): its execute bit was lost (chmod 755 it), ` +
        'or it sits on a file system mounted noexec.',
};

// Windows on Arm runs x64 programs from Windows 11 (build 22000) on.
const x64OnArm = () => (Number(os.release().split('.')[2]) >= 22000 ? null
    : 'Windows on Arm runs x64 programs from Windows 11 on');

/**
 * Where the package runs, a row for each process.platform and process.arch:
 * its program under bin/ (which the package's "files" lists, and the build
 * makes), the platform's helper, and, where the arch alone does not say it,
 * why this machine cannot run the program. A new arch is a row here and its
 * program in "files".
 * @type {ReadonlyArray<Readonly<{platform: string, arch: string, program: string,
 *     helper: typeof WINDOWS | typeof LINUX, whyNot?: () => string | null}>>}
 */
const PLATFORMS = Object.freeze([
    { platform: 'win32', arch: 'x64', program: 'win32-x64/main2.exe', helper: WINDOWS },
    { platform: 'win32', arch: 'arm64', program: 'win32-x64/main2.exe', helper: WINDOWS, whyNot: x64OnArm },
    // A 32-bit Node.js under WOW64 starts the 64-bit exe all the same.
    {
        platform: 'win32', arch: 'ia32', program: 'win32-x64/main2.exe', helper: WINDOWS, whyNot() {
            const machine = (process.env.PROCESSOR_ARCHITEW6432 || 'x86').toLowerCase();
            if (machine === 'arm64') return x64OnArm();
            return machine === 'amd64' ? null : `this is ${machine} Windows`;
        },
    },
    { platform: 'linux', arch: 'x64', program: 'linux-x64/main2', helper: LINUX },
    { platform: 'linux', arch: 'arm64', program: 'linux-arm64/main2', helper: LINUX },
].map((row) => Object.freeze(row)));

// The platforms of the rows, and how a message names each.
const NAMES = { win32: 'Windows', linux: 'Linux' };
const PLATFORM_NAMES = [...new Set(PLATFORMS.map((r) => r.platform))];

/** @typedef {(typeof WINDOWS | typeof LINUX) & {program: string}} Here */

/**
 * What this platform's helper is, with its program, or HotkeyError UNSUPPORTED_PLATFORM.
 * @returns {Here}
 */
function platform() {
    const row = PLATFORMS.find((r) => r.platform === process.platform && r.arch === process.arch);
    const named = PLATFORMS.some((r) => r.platform === process.platform);
    const why = row ? row.whyNot && row.whyNot()
        : `this is ${named ? `${process.arch} ${NAMES[process.platform] || process.platform}` : process.platform}`;
    if (why) {
        const where = PLATFORM_NAMES.map((name) => `${NAMES[name] || name} (` +
            PLATFORMS.filter((r) => r.platform === name).map((r) => r.arch).join(', ') + ')').join(' and ');
        throw new HotkeyError('UNSUPPORTED_PLATFORM',
            `hotkey-reporter registers hotkeys on ${where} only (${why}). Installing it works anywhere; ` +
            `call register() only where process.platform is ${PLATFORM_NAMES.map((n) => `'${n}'`).join(' or ')}.`);
    }
    return { ...row.helper, program: row.program };
}

/**
 * The program to start: binaryPath when given, else HOTKEY_REPORTER_BINARY,
 * else the bundled one. Electron cannot start a program inside app.asar:
 * packagers put the unpacked files beside it, in app.asar.unpacked.
 * @param {Here} here
 * @param {string | undefined} binaryPath
 * @returns {string}
 */
function programPath(here, binaryPath) {
    if (binaryPath !== undefined) return binaryPath;
    if (process.env.HOTKEY_REPORTER_BINARY) return process.env.HOTKEY_REPORTER_BINARY;
    return path.join(__dirname, 'bin', ...here.program.split('/'))
        .replace(/([\\/])app\.asar(?=[\\/])/, '$1app.asar.unpacked');
}

/**
 * The program could not be started: SPAWN_FAILED, naming it, with the likely cause and the fix.
 * @param {Here} here
 * @param {string} file
 * @param {Error & {code?: string}} err
 * @returns {HotkeyError}
 */
function spawnFailed(here, file, err) {
    return new HotkeyError('SPAWN_FAILED',
        `hotkey-reporter could not start its helper ${JSON.stringify(file)} (${err.code || err.message}). ` +
        here.notStarted, { path: file, cause: err });
}

module.exports = { platform, programPath, spawnFailed, PLATFORMS };
