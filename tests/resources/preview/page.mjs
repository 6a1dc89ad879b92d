// A small stand-in for the parts of a browser page the preview scripts use,
// with timers and animation frames that run only when a test says so.
import fs from 'node:fs';
import vm from 'node:vm';

const scriptsFolder = new URL('../../../resources/preview/', import.meta.url);

// Values made inside the page belong to its own realm; this copies them out
// so that they compare as plain values.
export function plain(value) { return value === undefined ? undefined : JSON.parse(JSON.stringify(value)); }

export function source(name) { return fs.readFileSync(new URL(name, scriptsFolder), 'utf8'); }

class Style {
    constructor() { this.values = {}; }
    setProperty(name, value, priority) { this.values[name] = {value, priority}; }
    get display() { return this.values.display?.value; }
}

export class Element {
    constructor(tag, page) {
        this.localName = tag.toLowerCase();
        this.tagName = tag.toUpperCase();
        this.nodeType = 1;
        this.attributes = {};
        this.children = [];
        this.parentElement = null;
        this.style = new Style();
        this.page = page;
        this.classList = {items : new Set(), contains : (name) => this.classList.items.has(name)};
        this.scrollTop = 0;
        this.scrollHeight = 0;
        this.clientHeight = 0;
        this.overflowY = 'visible';
    }
    setAttribute(name, value) { this.attributes[name] = String(value); }
    getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
    removeAttribute(name) { delete this.attributes[name]; }
    hasAttribute(name) { return name in this.attributes; }
    appendChild(child) {
        if (child.parentElement) child.parentElement.removeChild(child);
        child.parentElement = this;
        this.children.push(child);
        this.page.added(this, child);
        return child;
    }
    removeChild(child) {
        this.children = this.children.filter((c) => c !== child);
        child.parentElement = null;
    }
    remove() {
        if (this.parentElement) this.parentElement.removeChild(this);
    }
    * descendants() {
        for (const child of this.children) {
            yield child;
            yield* child.descendants();
        }
    }
    // Tag names, "[attribute]" and comma-separated lists of them.
    querySelectorAll(selector) {
        const parts = selector.split(',').map((part) => part.trim());
        const matches = (element) =>
            parts.some((part) => part.startsWith('[') ? element.hasAttribute(part.slice(1, -1))
                                                      : element.localName === part);
        return [...this.descendants() ].filter(matches);
    }
}

class Timers {
    constructor() {
        this.now = 0;
        this.next = 1;
        this.pending = new Map();
    }
    set(callback, delay = 0) {
        const id = this.next++;
        this.pending.set(id, {at : this.now + delay, callback});
        return id;
    }
    clear(id) { this.pending.delete(id); }
    // Moves time on, running what falls due in order.
    advance(milliseconds) {
        const end = this.now + milliseconds;
        for (;;) {
            let first = null;
            for (const [id, timer] of this.pending)
                if (timer.at <= end && (!first || timer.at < first[1].at)) first = [ id, timer ];
            if (!first) break;
            this.pending.delete(first[0]);
            this.now = first[1].at;
            first[1].callback();
        }
        this.now = end;
    }
}

// A page and its window. `top: false` makes it a frame inside another page.
export function makePage({top = true, hidden = false, withRoot = true} = {}) {
    const timers = new Timers();
    const frames = new Map();
    let nextFrame = 1;
    const listeners = {};
    const posted = {morvexPreview : []};
    const observers = [];
    const page = {
        added(parent, child) {
            for (const observer of observers)
                observer.callback([ {addedNodes : [ child ]} ]);
        },
    };
    const document = {
        visibilityState : hidden ? 'hidden' : 'visible',
        documentElement : null,
        body : null,
        scrollingElement : null,
        fonts : {ready : Promise.resolve()},
        listeners : {},
        createElement : (tag) => new Element(tag, page),
        addEventListener(type, callback) { (this.listeners[type] ||= []).push(callback); },
        querySelectorAll(selector) {
            const root = this.documentElement;
            if (!root) return [];
            const wrapper = new Element('#document', page);
            wrapper.children = [ root ];
            return wrapper.querySelectorAll(selector);
        },
        getElementById(id) {
            const root = this.documentElement;
            if (!root) return null;
            if (root.getAttribute('id') === id) return root;
            return [...root.descendants() ].find((element) => element.getAttribute('id') === id) || null;
        },
        dispatch(type) {
            for (const callback of this.listeners[type] || [])
                callback();
        },
    };
    const makeRoot = () => {
        const html = new Element('html', page);
        const body = new Element('body', page);
        html.appendChild(body);
        document.documentElement = html;
        document.body = body;
        document.scrollingElement = html;
    };
    if (withRoot) makeRoot();

    const window = {
        document,
        console : {warn : () => {}, error : () => {}, log : () => {}},
        setTimeout : (callback, delay) => timers.set(callback, delay),
        clearTimeout : (id) => timers.clear(id),
        requestAnimationFrame : (callback) => {
            const id = nextFrame++;
            frames.set(id, callback);
            return id;
        },
        cancelAnimationFrame : (id) => frames.delete(id),
        performance : {now : () => timers.now},
        location : {search : ''},
        URLSearchParams,
        MutationObserver :
            class {constructor(callback) { this.callback = callback; } observe() { observers.push(this); }},
        getComputedStyle : (element) => ({overflowY : element.overflowY}),
        innerHeight : 600,
        addEventListener(type, callback, options) { (listeners[type] ||= []).push({callback, options}); },
        dispatchEvent(event) {
            for (const {callback} of listeners[event.type] || [])
                callback(event);
        },
        webkit : {
            messageHandlers : {
                morvexPreview :
                    {postMessage : (body) => posted.morvexPreview.push(JSON.parse(JSON.stringify(body)))},
            },
        },
        Promise,
        JSON,
        Error,
        Object,
        Array,
        Set,
        String,
    };
    window.window = window;
    window.self = window;
    window.top = top ? window : {};
    const context = vm.createContext(window);
    return {
        window,
        document,
        timers,
        posted : posted.morvexPreview,
        listeners,
        makeRoot,
        run : (code) => vm.runInContext(code, context),
        // Runs every animation frame requested so far.
        frame(time = timers.now) {
            const due = [...frames.entries() ];
            frames.clear();
            for (const [, callback] of due)
                callback(time);
        },
        frameCount : () => frames.size,
    };
}
