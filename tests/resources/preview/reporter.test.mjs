import assert from 'node:assert/strict';
import {test} from 'node:test';

import {makePage, source} from './page.mjs';

// A Storybook preview object with a channel the test drives.
function storybook(page, render = {}) {
    const handlers = {};
    const emitted = [];
    page.window.__STORYBOOK_PREVIEW__ = {
        channel : {
            on : (name, callback) => (handlers[name] ||= []).push(callback),
            emit : (name, payload) => {
                emitted.push({name, payload});
                for (const callback of handlers[name] || [])
                    callback(payload);
            },
        },
        currentRender : {phase : 'rendering', ...render},
    };
    return {emit : (name, payload) => page.window.__STORYBOOK_PREVIEW__.channel.emit(name, payload), emitted};
}

function startReporter(page, token = 'TOKEN') {
    page.run(`window.__MORVEX_PREVIEW_TOKEN__ = ${JSON.stringify(token)};\n` + source('state-reporter.js'));
}

test('a rendered story reports ready with its token', () => {
    const page = makePage();
    const sb = storybook(page);
    startReporter(page);
    sb.emit('storyRendered');
    assert.deepEqual(page.posted, [ {state : 'ready', message : '', kind : 'render', token : 'TOKEN'} ]);
});

test('a story that threw is not ready when Storybook still calls it rendered', () => {
    const page = makePage();
    const sb = storybook(page);
    startReporter(page);
    sb.emit('storyThrewException', {message : 'Boom', name : 'Error'});
    sb.emit('storyRendered');
    assert.deepEqual(page.posted.map((m) => [m.state, m.message]), [ [ 'failed', 'Boom' ] ]);

    sb.emit('storyRenderPhaseChanged', {newPhase : 'loading'});
    sb.emit('storyRendered');
    assert.deepEqual(page.posted.map((m) => m.state), [ 'failed', 'ready' ],
                     'a new render may be ready again');
});

test('the error display counts as a failed render', () => {
    const page = makePage();
    const sb = storybook(page);
    startReporter(page);
    page.document.body.classList.items.add('sb-show-errordisplay');
    sb.emit('storyRendered');
    assert.deepEqual(page.posted, []);
});

test('a render overtaken by queued args is not the ready one', () => {
    const page = makePage();
    const sb = storybook(page, {rerenderEnqueued : true});
    startReporter(page);
    sb.emit('storyRendered');
    assert.deepEqual(page.posted, []);
    page.window.__STORYBOOK_PREVIEW__.currentRender.rerenderEnqueued = false;
    sb.emit('storyRendered');
    assert.equal(page.posted.length, 1);
});

test('failures carry their message and missing stories their kind', () => {
    const page = makePage();
    const sb = storybook(page);
    startReporter(page);
    sb.emit('storyErrored', {description : 'No component', message : 'ignored'});
    sb.emit('storyMissing', 'button--gone');
    assert.deepEqual(page.posted.map((m) => [m.state, m.message, m.kind]), [
        [ 'failed', 'No component', 'render' ],
        [ 'failed', 'Story not available: button--gone', 'missing' ],
    ]);
});

test('a design page reports its own state and Storybook renders do not count', () => {
    const page = makePage();
    page.window.__MORVEX_DESIGN_PAGE__ = true;
    const sb = storybook(page, {phase : 'completed'});
    startReporter(page);
    sb.emit('storyRendered');
    page.timers.advance(1000);
    assert.deepEqual(page.posted, []);
    page.window.dispatchEvent({type : 'morvex:preview-state', detail : {state : 'ready'}});
    page.window.dispatchEvent(
        {type : 'morvex:preview-state', detail : {state : 'failed', message : 'x', kind : 'layout'}});
    assert.deepEqual(page.posted.map((m) => [m.state, m.message, m.kind]), [
        [ 'ready', '', 'render' ],
        [ 'failed', 'x', 'layout' ],
    ]);
});

test('a finished render found by polling is ready', () => {
    const page = makePage();
    storybook(page, {phase : 'playing'});
    startReporter(page);
    page.timers.advance(300);
    assert.deepEqual(page.posted, []);
    page.window.__STORYBOOK_PREVIEW__.currentRender.phase = 'finished';
    page.timers.advance(100);
    assert.equal(page.posted.length, 1);
    page.timers.advance(10000);
    assert.equal(page.posted.length, 1, 'polling stops once settled');
});

test('the reporter waits for Storybook, and gives up after 300 tries', () => {
    const page = makePage();
    startReporter(page);
    page.timers.advance(10000);
    const sb = storybook(page);
    page.timers.advance(100);
    sb.emit('storyRendered');
    assert.equal(page.posted.length, 1);

    const late = makePage();
    startReporter(late);
    late.timers.advance(30000);
    const never = storybook(late);
    late.timers.advance(1000);
    never.emit('storyRendered');
    assert.deepEqual(late.posted, []);
});

test('a frame inside the page never reports', () => {
    const page = makePage({top : false});
    const sb = storybook(page);
    startReporter(page);
    sb.emit('storyRendered');
    assert.deepEqual(page.posted, []);
});

// Storybook's error display, showing an error as Storybook does: the first
// line of its message above, the rest and the stack below.
function showErrorDisplay(page, message, stack) {
    for (const [id, text] of [ [ 'error-message', message ], [ 'error-stack', stack ] ]) {
        const element = page.document.createElement('pre');
        element.setAttribute('id', id);
        element.textContent = text;
        page.document.body.appendChild(element);
    }
    page.document.body.classList.items.add('sb-show-errordisplay');
}

test('a story module that threw while loading reports its error, not a missing story', () => {
    const page = makePage();
    const sb = storybook(page);
    page.window.__STORYBOOK_PREVIEW__.storyStoreValue = {storyIndex : {entries : {'card--primary' : {}}}};
    startReporter(page);
    showErrorDisplay(page, 'invalid language tag: C', 'DateTimeFormat@[native code]\nglobal code@Card.stories.jsx:3');
    sb.emit('storyMissing', 'card--primary');
    sb.emit('storyRendered');
    // A story the index lacks is missing, whatever the display says.
    sb.emit('storyMissing', 'card--gone');
    assert.deepEqual(page.posted.map((m) => [m.state, m.message, m.kind]), [
        [ 'failed', 'invalid language tag: C\nDateTimeFormat@[native code]\nglobal code@Card.stories.jsx:3', 'render' ],
        [ 'failed', 'Story not available: card--gone', 'missing' ],
    ]);
});

test('a failed preview setup reports its error, also when it came before the reporter listened', () => {
    const heard = makePage();
    const sb = storybook(heard);
    startReporter(heard);
    sb.emit('configError', new heard.window.Error('Error reading preview.js'));
    assert.deepEqual(heard.posted.map((m) => [m.state, m.message]), [ [ 'failed', 'Error reading preview.js' ] ]);

    const missed = makePage();
    storybook(missed);
    showErrorDisplay(missed, 'SyntaxError: Unexpected token', '');
    startReporter(missed);
    missed.timers.advance(100);
    assert.deepEqual(missed.posted.map((m) => [m.state, m.message]), [ [ 'failed', 'SyntaxError: Unexpected token' ] ]);
});
