import assert from 'node:assert/strict';
import {test} from 'node:test';
import vm from 'node:vm';

import {plain, source} from './page.mjs';

// Elements with the computed style and box the measuring reads; `box` is
// [left, top, width, height] in CSS pixels.
const shown = {
    display : 'block',
    visibility : 'visible',
    opacity : '1',
    position : 'static',
    backgroundColor : 'rgb(255, 255, 255)',
    backgroundImage : 'none',
};
const transparent = {
    ...shown,
    backgroundColor : 'rgba(0, 0, 0, 0)'
};

class Element {
    constructor(tag, {box = [ 0, 0, 0, 0 ], style = shown, attributes = {}, classes = [], text = ''} = {}) {
        this.tagName = tag.toUpperCase();
        this.box = box;
        this.computed = style;
        this.attributes = attributes;
        this.classes = new Set(classes);
        this.children = [];
        this.childNodes = text ? [ {nodeType : 3, textContent : text} ] : [];
        this.parentElement = null;
        this.boxReads = 0;
    }
    add(...children) {
        for (const child of children) {
            child.parentElement = this;
            this.children.push(child);
            this.childNodes.push(child);
        }
        return this;
    }
    get classList() { return {contains : (name) => this.classes.has(name)}; }
    matches(selector) {
        return selector.split(',').some((part) => {
            if (part.startsWith('[')) {
                const [name, value] = part.slice(1, -1).split('=');
                return name in this.attributes &&
                       (value === undefined || JSON.parse(value) === this.attributes[name]);
            }
            if (part.startsWith('.')) return this.classes.has(part.slice(1));
            return part === '*' || part.toUpperCase() === this.tagName;
        });
    }
    closest(selector) {
        for (let element = this; element; element = element.parentElement)
            if (element.matches(selector)) return element;
        return null;
    }
    * descendants() {
        for (const child of this.children) {
            yield child;
            yield* child.descendants();
        }
    }
    querySelectorAll(selector) {
        return [...this.descendants() ].filter((element) => element.matches(selector));
    }
    getBoundingClientRect() {
        this.boxReads++;
        const [left, top, width, height] = typeof this.box === 'function' ? this.box() : this.box;
        return {left, top, width, height, right : left + width, bottom : top + height};
    }
}

// A Storybook preview page showing `storyID` inside #storybook-root, with a
// clock that moves only as the test runs the script.
function makePage({
    story = {
        id : 'card--default',
        parameters : {}
    },
    bodyClasses = [],
    globals
} = {}) {
    const root = new Element('div', {attributes : {id : 'storybook-root'}, style : transparent});
    const body = new Element('body', {classes : bodyClasses}).add(root);
    const timers = [];
    let now = 0;
    const window = {
        __STORYBOOK_PREVIEW__ : {
            currentRender : {story},
            storyStore : globals ? {userGlobals : {get : () => globals}} : {},
        },
        document : {
            body,
            fonts : {ready : Promise.resolve()},
            getElementById :
                (id) => [...body.descendants()].find((element) => element.attributes.id === id) ?? null,
            querySelectorAll : (selector) => body.querySelectorAll(selector),
        },
        getComputedStyle : (element) => element.computed,
        setTimeout : (callback, delay) => timers.push({at : now + delay, callback}),
        innerWidth : 800,
        innerHeight : 600,
    };
    window.window = window;
    const context = vm.createContext(window);
    return {
        window,
        root,
        body,
        elapsed : () => now,
        // Runs the measuring of `storyID` to its answer, moving the clock
        // from timer to timer while the script waits.
        async measure(storyID = story.id) {
            let answer;
            let settled = false;
            const script = `(async () => { const storyID = ${JSON.stringify(storyID)};\n${
                source('story-sizing.js')}\n})()`;
            vm.runInContext(script, context).then((value) => {
                answer = value;
                settled = true;
            });
            for (;;) {
                for (let turn = 0; turn < 10; turn++)
                    await new Promise(setImmediate);
                if (settled) return plain(answer);
                timers.sort((a, b) => a.at - b.at);
                const next = timers.shift();
                assert.ok(next, 'the script waits on nothing');
                now = next.at;
                next.callback();
            }
        },
    };
}

const noPreference = {
    preferredWidth : null,
    preferredHeight : null,
    fullscreen : false
};
const fixed = {
    fluidWidth : false,
    fluidHeight : false
};

test('a padded story measures what shows, from the page origin', async () => {
    const page = makePage();
    page.root.add(new Element('div', {box : [ 0, 0, 800, 200 ], style : transparent})
                      .add(new Element('button', {box : [ 16, 16, 120, 40 ], text : 'Save'})),
                  new Element('div', {box : [ 0, 0, 900, 900 ], style : {...shown, display : 'none'}}),
                  new Element('div', {box : [ 0, 0, 900, 900 ], style : {...shown, visibility : 'hidden'}}),
                  new Element('div', {box : [ 0, 0, 900, 900 ], style : {...shown, opacity : '0'}}),
                  new Element('div', {box : [ 0, 0, 900, 900 ], style : {...shown, position : 'fixed'}}),
                  new Element('div', {box : [ 0, 0, 900, 900 ], attributes : {'data-morvex-overlay' : ''}})
                      .add(new Element('span', {box : [ 0, 0, 900, 900 ]})),
                  new Element('style', {box : [ 0, 0, 900, 900 ]}),
                  new Element('span', {box : [ 300, 300, 0, 10 ]}));
    assert.deepEqual(await page.measure(), {width : 136, height : 56, ...noPreference, ...fixed});
});

test('a centred story measures its content without the centring offset', async () => {
    const layouts = [
        {name : 'the layout parameter', story : {id : 's', parameters : {layout : 'centered'}}},
        {name : 'the body class', story : {id : 's', parameters : {}}, bodyClasses : [ 'sb-main-centered' ]},
    ];
    for (const layout of layouts) {
        const page = makePage(layout);
        page.root.add(new Element('button', {box : [ 340, 280, 120, 40 ]}));
        const answer = await page.measure();
        assert.deepEqual([ answer.width, answer.height ], [ 120, 40 ], layout.name);
    }
});

test('a wide block is fluid, and a dialog outside the root counts', async () => {
    const page = makePage({story : {id : 's', parameters : {layout : 'fullscreen'}}});
    page.root.add(new Element('section', {box : [ 0, 0, 790, 100 ]}));
    page.body.add(new Element('div', {
        box : [ 100, 50, 200, 560 ],
        attributes : {role : 'dialog'},
        style : {...shown, position : 'fixed'}
    }));
    assert.deepEqual(await page.measure(), {
        width : 790,
        height : 610,
        preferredWidth : null,
        preferredHeight : null,
        fullscreen : true,
        fluidWidth : true,
        fluidHeight : true,
    });
});

test('the story asks for its size by artboard or viewport', async () => {
    const cases = [
        {
            name : 'explicit sizes in pixels',
            parameters : {morvex : {artboard : {width : '375px', height : 640}}},
            preferred : [ 375, 640 ]
        },
        {
            name : 'a percentage falls back to the viewport',
            parameters : {
                morvex : {artboard : {width : '50%', height : '200.5'}},
                viewport : {defaultViewport : 'tablet'}
            },
            preferred : [ 834, 200.5 ]
        },
        {
            name : 'a rotated built-in viewport',
            parameters : {},
            globals : {viewport : {value : 'mobile1', isRotated : true}},
            preferred : [ 568, 320 ]
        },
        {
            name : 'a viewport of the story\'s own list',
            parameters : {viewport : {options : {kiosk : {styles : {width : '1080px', height : '1920px'}}}}},
            storyGlobals : {viewport : 'kiosk'},
            preferred : [ 1080, 1920 ]
        },
        {
            name : 'an unknown viewport',
            parameters : {},
            globals : {viewport : 'reset'},
            preferred : [ null, null ]
        },
        {
            name : 'a viewport named like an object member',
            parameters : {},
            globals : {viewport : 'constructor'},
            preferred : [ null, null ]
        },
    ];
    for (const c of cases) {
        const page = makePage(
            {story : {id : 's', parameters : c.parameters, globals : c.storyGlobals}, globals : c.globals});
        page.root.add(new Element('button', {box : [ 16, 16, 100, 40 ]}));
        const answer = await page.measure();
        assert.deepEqual([ answer.preferredWidth, answer.preferredHeight ], c.preferred, c.name);
    }
});

test('the measuring waits for the requested story to render', async () => {
    const page = makePage({story : {id : 'other'}});
    const later = page.measure('card--default');
    // Storybook switches stories while the script polls.
    page.window.__STORYBOOK_PREVIEW__.currentRender.story = {id : 'card--default', parameters : {}};
    page.root.add(new Element('p', {box : [ 16, 16, 300, 20 ], text : 'Hi'}));
    assert.equal((await later).width, 316);

    const never = makePage();
    never.root.add(new Element('p', {box : [ 16, 16, 300, 20 ]}));
    assert.equal(await never.measure('button--primary'), null, 'another story');
    assert.ok(never.elapsed() >= 7900 && never.elapsed() <= 8000, `gave up after ${never.elapsed()} ms`);

    const failed = makePage({bodyClasses : [ 'sb-show-errordisplay' ]});
    failed.root.add(new Element('p', {box : [ 16, 16, 300, 20 ]}));
    assert.equal(await failed.measure(), null, 'the error display');

    assert.equal(await makePage().measure(), null, 'an empty root');
});

test('the size settles over readings, and a restless story ends after twenty', async () => {
    const page = makePage();
    let reads = 0;
    const growing = new Element('div', {box : () => [0, 0, 100, Math.min(40 + 10 * ++reads, 90)]});
    page.root.add(growing);
    assert.equal((await page.measure()).height, 90);
    assert.equal(reads, 8, 'three readings in a row agree after the fifth');

    const restless = makePage();
    let height = 40;
    const element = new Element('div', {box : () => [0, 0, 100, height += 5]});
    restless.root.add(element);
    const answer = await restless.measure();
    assert.equal(element.boxReads, 20);
    assert.equal(answer.height, 140);
});
