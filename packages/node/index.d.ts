/// <reference types="node" />
import { EventEmitter } from 'events';

/**
 * An Electron accelerator such as 'CmdOrCtrl+Shift+K', 'Alt+Space' or 'F9' (F9 alone), or a
 * virtual-key code 1-254, which means Ctrl + that code.
 */
export type HotkeyKey = number | string;

/** What parse() reads from a key. */
export interface ParsedKey {
    /** Normalised: modifiers in the order Ctrl+Alt+Shift+Win+, then the key's name, e.g. 'Ctrl+Shift+1'. */
    key: string;
    /** The virtual-key code, 1-254. */
    vk: number;
    /** The MOD_ bits: Alt 1, Ctrl 2, Shift 4, Win 8; 0 for the key alone. */
    modifiers: number;
}

export type HotkeyErrorCode =
    | 'TAKEN'
    | 'SETUP_FAILED'
    | 'TIMEOUT'
    | 'SPAWN_FAILED'
    | 'BAD_KEY'
    | 'UNSUPPORTED_PLATFORM';

export interface RegisterOptions {
    /** How long to wait for the helper's answer, in ms. Default 5000. */
    timeoutMs?: number;
    /** The helper to start. Default: the bundled exe (app.asar.unpacked in a packaged Electron app),
     * or the environment variable HOTKEY_REPORTER_BINARY when set. */
    binaryPath?: string;
    /** false: one press per hold of the keys, not one per key repeat (MOD_NOREPEAT). Default true. */
    repeat?: boolean;
}

export declare class HotkeyError extends Error {
    readonly name: 'HotkeyError';
    readonly code: HotkeyErrorCode;
    /** SETUP_FAILED: the helper's exit status, null when it was ended by a signal. */
    readonly exitCode?: number | null;
    /** SPAWN_FAILED: the exe that could not be started. */
    readonly path?: string;
    /** SPAWN_FAILED: the system's error. */
    readonly cause?: unknown;
}

/** One registered hotkey; its helper runs until unregister() or until it is ended. */
export interface Hotkey extends EventEmitter {
    /** Normalised, e.g. 'Ctrl+Shift+K'; 'Ctrl+0x5D' for a code without a name. register() takes it back. */
    readonly key: string;
    /** The virtual-key code, e.g. 75. */
    readonly vk: number;
    /** The MOD_ bits of the combination (Alt 1, Ctrl 2, Shift 4, Win 8), without the repeat bit. */
    readonly modifiers: number;
    /** The helper's process id. */
    readonly pid: number;
    /** True until the helper has ended. */
    readonly active: boolean;
    /** Ends the helper; resolves once it has exited. Calling it again is harmless. */
    unregister(): Promise<void>;

    on(event: 'press', listener: () => void): this;
    on(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    on(event: string | symbol, listener: (...args: any[]) => void): this;
    once(event: 'press', listener: () => void): this;
    once(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    once(event: string | symbol, listener: (...args: any[]) => void): this;
    off(event: 'press', listener: () => void): this;
    off(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    off(event: string | symbol, listener: (...args: any[]) => void): this;
}

/** Registers the combination system-wide; resolves once it is this app's. Rejects with HotkeyError. */
export declare function register(key: HotkeyKey, onPress?: (() => void) | null, options?: RegisterOptions): Promise<Hotkey>;

/** Ends every helper this process started; resolves once all have exited. */
export declare function unregisterAll(): Promise<void>;

/** Reads key by register()'s rules, without registering it. Throws HotkeyError 'BAD_KEY'. */
export declare function parse(key: HotkeyKey): ParsedKey;

/** The virtual-key code of key, by register()'s rules: parse(key).vk. Throws HotkeyError 'BAD_KEY'. */
export declare function keyCode(key: HotkeyKey): number;

/** Whether a live Hotkey of this process holds that combination, however spelt. Throws HotkeyError 'BAD_KEY'. */
export declare function isRegistered(key: HotkeyKey): boolean;
