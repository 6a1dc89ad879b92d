import assert from 'node:assert/strict';
import {test} from 'node:test';

import {makePage, plain, source} from './page.mjs';

function storybook(page, argTypes, {ready = true} = {}) {
    const emitted = [];
    page.window.__STORYBOOK_PREVIEW__ = {
        channel : {on : () => {}, emit : (name, payload) => emitted.push({name, payload})},
        currentRender : {story : {id : 'button--primary', argTypes}},
        storyStoreValue : ready ? {} : undefined,
    };
    return emitted;
}

function apply(page, args, globals = {}, known = []) {
    page.window.__MORVEX_PREVIEW_TOKEN__ = 'TOKEN';
    page.run(`(${source('args-applier.js')})(${JSON.stringify(args)}, ${JSON.stringify(globals)}, ${
        JSON.stringify(known)});`);
}

const argTypes = {
    label : {type : {name : 'string'}},
    count : {control : {type : 'number'}},
    size : {control : 'select', options : [ 'small', 'large' ]},
    tags : {type : {name : 'array'}, options : [ 'a', 'b' ]},
};

test('values that fit the arg types are applied and the rest reviewed', () => {
    const page = makePage();
    const emitted = storybook(page, argTypes);
    apply(page, {label : 'Hi', count : '5', size : 'huge', tags : [ 'a', 'c' ], removed : 1, fresh : true},
          {theme : 'dark'}, [ 'removed' ]);
    assert.deepEqual(page.posted, [
        {
            state : 'properties',
            keys : [ 'count', 'size', 'tags', 'removed' ],
            knownKeys : [ 'removed', 'label', 'count', 'size', 'tags' ],
            token : 'TOKEN',
        },
    ]);
    assert.deepEqual(plain(emitted), [
        {
            name : 'updateStoryArgs',
            payload : {storyId : 'button--primary', updatedArgs : {label : 'Hi', fresh : true}}
        },
        {name : 'updateGlobals', payload : {globals : {theme : 'dark'}}},
    ]);
});

test('nothing is emitted when nothing fits and there are no globals', () => {
    const page = makePage();
    const emitted = storybook(page, argTypes);
    apply(page, {count : 'many'});
    assert.deepEqual(emitted, []);
    assert.deepEqual(page.posted[0].keys, [ 'count' ]);
});

test('a local component brings its own arg types', () => {
    const page = makePage();
    const emitted = storybook(page, argTypes);
    page.window.__MORVEX_LOCAL_COMPONENT__ = {argTypes : {tone : {type : {name : 'string'}}}};
    apply(page, {tone : 'warm', label : 'Hi'}, {}, [ 'label' ]);
    assert.deepEqual(page.posted[0].keys, [ 'label' ], 'label is known but has no arg type here');
    assert.deepEqual(plain(emitted[0].payload.updatedArgs), {tone : 'warm'});
});

test('the applier waits for the story store, and gives up after 100 tries', () => {
    const page = makePage();
    const emitted = storybook(page, argTypes, {ready : false});
    apply(page, {label : 'Hi'});
    page.timers.advance(500);
    assert.deepEqual(page.posted, []);
    page.window.__STORYBOOK_PREVIEW__.storyStoreValue = {};
    page.timers.advance(100);
    assert.equal(page.posted.length, 1);
    assert.equal(emitted.length, 1);

    const never = makePage();
    storybook(never, argTypes, {ready : false});
    apply(never, {label : 'Hi'});
    never.timers.advance(10000);
    never.window.__STORYBOOK_PREVIEW__.storyStoreValue = {};
    never.timers.advance(1000);
    assert.deepEqual(never.posted, []);
});
