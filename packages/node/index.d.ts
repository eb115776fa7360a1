/// <reference types="node" />
import { EventEmitter } from 'events';

/**
 * An Electron accelerator such as 'CmdOrCtrl+Shift+K', 'Alt+Space' or 'F9' (F9 alone; '5' the 5 key, '0x41' A
 * alone), or a number, a virtual-key code 1-254, which means Ctrl + that code (65 is Ctrl+A).
 */
export type HotkeyKey = number | string;

/** What parse() reads from a key. */
export interface ParsedKey {
    /** Normalised: modifiers in the order Ctrl+Alt+Shift+Win+, then the key's name, e.g. 'Ctrl+Shift+1'. */
    key: string;
    /** The virtual-key code, 1-254. */
    vk: number;
    /** The MOD_ bits: Alt 1, Ctrl 2, Shift 4, Win 8 (Super on Linux); 0 for the key alone. */
    modifiers: number;
}

/**
 * TAKEN: another program holds the combination (on Linux another X client: X said BadAccess), Windows keeps it,
 * or this app holds it. NO_KEY (Linux): the keyboard layout has no key for it or for one of its modifiers.
 * NO_DISPLAY (Linux): DISPLAY is not set, nothing answers there, or its X server refused the helper. Under Wayland, through the desktop's portal:
 * DECLINED, the user declined it or the desktop did not bind it; NO_APP_ID, the portal wants the app id
 * (HOTKEY_REPORTER_APP_ID, the basename of the app's .desktop file); PORTAL_FAILED, the portal failed or went
 * away; NO_PORTAL, no GlobalShortcuts portal and no X display either; SESSION_CLOSED, a registered hotkey's
 * 'lost': the desktop closed the portal session that held it. NOT_CONFIGURABLE, configureShortcuts() only: the
 * desktop has no settings to show (its portal is older than GlobalShortcuts version 2, no hotkey is registered
 * yet, or the hotkeys are X11's or Windows'). UNSUPPORTED_PLATFORM: not 64-bit Windows, or Linux
 * on x64 or arm64.
 */
export type HotkeyErrorCode =
    | 'TAKEN'
    | 'NO_KEY'
    | 'NO_DISPLAY'
    | 'DECLINED'
    | 'NO_APP_ID'
    | 'PORTAL_FAILED'
    | 'NO_PORTAL'
    | 'SESSION_CLOSED'
    | 'NOT_CONFIGURABLE'
    | 'SETUP_FAILED'
    | 'TIMEOUT'
    | 'SPAWN_FAILED'
    | 'BAD_KEY'
    | 'UNSUPPORTED_PLATFORM';

/** A wrong type or value here rejects register() with a TypeError (code ERR_INVALID_ARG_TYPE or ERR_INVALID_ARG_VALUE). */
export interface RegisterOptions {
    /** How long to wait for the helper's answer, in ms, above 0 and up to 2147483647. Default 5000. Under Wayland
     * the desktop's portal answers, perhaps after a dialog: no time-out applies to that answer. */
    timeoutMs?: number;
    /** What the desktop shows beside the shortcut under Wayland (without one: the combination's name). 1 to 255
     * bytes of UTF-8 once blanks around it are dropped, with no control character but a tab, which is a blank. */
    description?: string;
    /** The helper to start (as main2 --serve): on Windows a main2.exe of 3.0 or later, on Linux a main2 of 3.2
     * or later. Default: the one bundled for this platform, bin/win32-x64/main2.exe, bin/linux-x64/main2 or
     * bin/linux-arm64/main2 (app.asar.unpacked in a packaged Electron app), or the environment variable HOTKEY_REPORTER_BINARY when
     * set. Each path gets a helper of its own. */
    binaryPath?: string;
    /** false: one press per hold of the keys, not one per key repeat (MOD_NOREPEAT). Default true. */
    repeat?: boolean;
}

/** Every failure of a hotkey itself; a wrong onPress or option is a TypeError instead. */
export declare class HotkeyError extends Error {
    readonly name: 'HotkeyError';
    readonly code: HotkeyErrorCode;
    /** BAD_KEY: how to write a key, the whole grammar in lines (the message is one sentence, fit to show a user). */
    readonly hint?: string;
    /** SETUP_FAILED: the helper's exit status, null when it was ended by a signal. */
    readonly exitCode?: number | null;
    /** SPAWN_FAILED: the program that could not be started. */
    readonly path?: string;
    /** SPAWN_FAILED: the system's error. */
    readonly cause?: unknown;
}

/**
 * One registered hotkey, active until it is unregistered or its helper ends. Events: 'press' for every
 * press, 'release' once its key is up after a press; 'change' (trigger) when the desktop says which shortcut it
 * bound for it, and on each change; 'lost' (HotkeyError) when it stops firing while registered, 'regained' when it
 * fires again; 'exit' once it is no longer active.
 */
export interface Hotkey extends EventEmitter {
    /** Normalised, e.g. 'Ctrl+Shift+K'; 'Ctrl+0x5D' for a code without a name. register() takes it back. */
    readonly key: string;
    /** The virtual-key code, e.g. 75. */
    readonly vk: number;
    /** The MOD_ bits of the combination (Alt 1, Ctrl 2, Shift 4, Win 8: Super on Linux), without the repeat bit. */
    readonly modifiers: number;
    /** The process id of the helper that holds it: the same for every hotkey of the app (per helper path)
     * while that helper runs; a hotkey registered after it has ended gets the next helper's. */
    readonly pid: number;
    /** True until it is unregistered, or its helper has ended. */
    readonly active: boolean;
    /** Under Wayland: the shortcut the desktop bound for it, as the desktop names it ('Ctrl+Shift+K', 'Press F9');
     * null until the desktop has said, and always on Windows and X11. */
    readonly trigger: string | null;
    /** Why it no longer fires while still registered (NO_KEY, TAKEN, SESSION_CLOSED; under Wayland DECLINED or
     * PORTAL_FAILED when binding it again after a later add's bind left it out); null while it fires. */
    readonly lost: HotkeyError | null;
    /** Frees the combination; resolves once it is free and 'exit' has come. Calling it again is harmless. */
    unregister(): Promise<void>;

    on(event: 'press' | 'release' | 'regained', listener: () => void): this;
    on(event: 'change', listener: (trigger: string) => void): this;
    on(event: 'lost', listener: (error: HotkeyError) => void): this;
    /** (null, null) when the app unregistered it; the helper's exit status or signal when the helper ended first. */
    on(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    on(event: string | symbol, listener: (...args: any[]) => void): this;
    once(event: 'press' | 'release' | 'regained', listener: () => void): this;
    once(event: 'change', listener: (trigger: string) => void): this;
    once(event: 'lost', listener: (error: HotkeyError) => void): this;
    once(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    once(event: string | symbol, listener: (...args: any[]) => void): this;
    off(event: 'press' | 'release' | 'regained', listener: () => void): this;
    off(event: 'change', listener: (trigger: string) => void): this;
    off(event: 'lost', listener: (error: HotkeyError) => void): this;
    off(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    off(event: string | symbol, listener: (...args: any[]) => void): this;
}

/** Registers the combination system-wide; resolves once it is this app's (under Wayland: once the desktop has
 * answered, which may be the user's answer in a dialog). The first call starts the helper that every hotkey of
 * the app shares, with the app id in the environment variable HOTKEY_REPORTER_APP_ID. Rejects with HotkeyError
 * for any failure of the hotkey, and with TypeError (code ERR_INVALID_ARG_TYPE or ERR_INVALID_ARG_VALUE) for a
 * wrong onPress, option or HOTKEY_REPORTER_APP_ID, as Node's own functions do. */
export declare function register(key: HotkeyKey, onPress?: (() => void) | null, options?: RegisterOptions): Promise<Hotkey>;

/** Unregisters the Hotkey that holds that combination, however spelt: true once it is free, false when none
 * held it. Rejects with HotkeyError 'BAD_KEY'. */
export declare function unregister(key: HotkeyKey): Promise<boolean>;

/** A wrong type or value here rejects configureShortcuts() with a TypeError, as register()'s options do. */
export interface ConfigureOptions {
    /** How long to wait for the helper's answer, in ms, as register()'s: not through the desktop's portal. */
    timeoutMs?: number;
    /** The helper whose hotkeys to show, as register()'s binaryPath. */
    binaryPath?: string;
}

/** Opens the desktop's own settings for the app's hotkeys, where the user may change their keys (a "Change
 * shortcut…" button): under Wayland, where the portal has GlobalShortcuts version 2 (KDE Plasma: System Settings'
 * Shortcuts page for the app; GNOME: its dialog of the app's shortcuts). Resolves once the desktop took the call; a
 * key the user picks comes as the Hotkey's 'change'. Starts no helper. Rejects with HotkeyError 'NOT_CONFIGURABLE'
 * (portal too old, no hotkey registered yet, or X11 or Windows hotkeys: show the app's own key picker) or
 * 'PORTAL_FAILED'. */
export declare function configureShortcuts(options?: ConfigureOptions): Promise<void>;

/** Unregisters every hotkey and ends the helpers; resolves once they have exited. */
export declare function unregisterAll(): Promise<void>;

/** Reads key by register()'s rules, without registering it. Throws HotkeyError 'BAD_KEY'. */
export declare function parse(key: HotkeyKey): ParsedKey;

/** The virtual-key code of key, by register()'s rules: parse(key).vk. Throws HotkeyError 'BAD_KEY'. */
export declare function keyCode(key: HotkeyKey): number;

/** Whether a live Hotkey of this process holds that combination, however spelt. Throws HotkeyError 'BAD_KEY'. */
export declare function isRegistered(key: HotkeyKey): boolean;
