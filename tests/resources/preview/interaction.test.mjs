import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Element, makePage, source} from './page.mjs';

function paused(page, playing) {
    page.run(`(${source('paused-interaction.js')})(${playing});`);
    const root = page.document.documentElement;
    return {
        shield : root.querySelectorAll('div').find((e) => e.getAttribute('data-morvex-overlay') ===
                                                          'paused-input'),
        root,
    };
}

test('a paused page lies under a shield and shows no caret', () => {
    const page = makePage();
    const {shield, root} = paused(page, false);
    assert.equal(shield.style.display, 'block');
    assert.ok(root.hasAttribute('data-morvex-paused'));
    const style = root.querySelectorAll('style')[0];
    assert.equal(style.getAttribute('data-morvex-overlay'), 'paused-animation');
    assert.match(style.textContent, /caret-color: transparent !important/);

    page.window.__morvexSetComponentPlaying(true);
    assert.equal(shield.style.display, 'none');
    assert.ok(!root.hasAttribute('data-morvex-paused'));
    page.window.__morvexSetComponentPlaying(false);
    assert.equal(shield.style.display, 'block');
});

test('the shield stays away while the editor edits inside the component', () => {
    const page = makePage();
    page.window.__morvexComponentEditing = true;
    const {shield, root} = paused(page, false);
    assert.equal(shield.style.display, 'none');
    assert.ok(root.hasAttribute('data-morvex-paused'), 'carets stay hidden outside the edited element');
});

test('a switch before the document exists is applied when it loads', () => {
    const page = makePage({withRoot : false});
    page.run(`(${source('paused-interaction.js')})(false);`);
    page.window.__morvexSetComponentPlaying(true);
    page.makeRoot();
    page.document.dispatch('DOMContentLoaded');
    const shield = page.document.documentElement.querySelectorAll('div')[0];
    assert.equal(shield.style.display, 'none');
});

test('worker pages run frame callbacks on a timer while hidden', () => {
    const page = makePage({hidden : true});
    page.run(source('snapshot-runtime.js'));
    const calls = [];
    page.window.requestAnimationFrame((time) => calls.push([ 'first', time ]));
    const cancelled = page.window.requestAnimationFrame(() => calls.push([ 'cancelled' ]));
    page.window.cancelAnimationFrame(cancelled);
    page.timers.advance(16);
    assert.deepEqual(calls, [ [ 'first', 16 ] ]);
    page.frame();
    assert.equal(calls.length, 1, 'the native frame no longer runs it');

    const shown = makePage();
    shown.run(source('snapshot-runtime.js'));
    let ran = 0;
    shown.window.requestAnimationFrame(() => ran++);
    shown.timers.advance(100);
    assert.equal(ran, 0, 'a visible page waits for its real frames');
    shown.frame();
    assert.equal(ran, 1);
});

test('Vite’s error overlay never stays', () => {
    const page = makePage();
    const body = page.document.body;
    body.appendChild(new Element('vite-error-overlay', body.page));
    page.run(source('vite-overlay-remover.js'));
    assert.equal(body.children.length, 0);
    const wrapper = new Element('div', body.page);
    wrapper.appendChild(new Element('vite-error-overlay', body.page));
    body.appendChild(wrapper);
    assert.equal(wrapper.children.length, 0);
    body.appendChild(new Element('vite-error-overlay', body.page));
    assert.deepEqual(body.children, [ wrapper ]);
});

function wheelPage() {
    const page = makePage();
    page.run(source('wheel-pass-through.js'));
    const root = page.document.documentElement;
    const list = new Element('ul', root.page);
    page.document.body.appendChild(list);
    const wheel = (target, deltaY, extra = {}) => {
        const event = {type : 'wheel', target, deltaY, deltaMode : 0, defaultPrevented : false, ...extra};
        event.preventDefault = () => (event.defaultPrevented = true);
        page.window.dispatchEvent(event);
        return event;
    };
    return {page, root, list, wheel};
}

test('a wheel scroll stays in the page while something can scroll', () => {
    const {page, root, list, wheel} = wheelPage();
    Object.assign(list, {overflowY : 'auto', scrollHeight : 500, clientHeight : 100, scrollTop : 0});
    assert.equal(wheel(list, 30).defaultPrevented, false);
    list.scrollTop = 400;
    Object.assign(root, {scrollHeight : 1200, scrollTop : 0});
    assert.equal(wheel(list, 30).defaultPrevented, false, 'the list is at its end; the page scrolls');
    assert.deepEqual(page.posted, []);
});

test('a wheel scroll nothing can use scrolls the stage', () => {
    const {page, root, list, wheel} = wheelPage();
    Object.assign(root, {scrollHeight : 600, scrollTop : 0});
    assert.equal(wheel(list, 3, {deltaMode : 1}).defaultPrevented, true);
    wheel(list, -1, {deltaMode : 2});
    wheel(list, 5, {ctrlKey : true});
    wheel(list, 5, {metaKey : true});
    wheel(list, 0);
    assert.deepEqual(page.posted, [
        {kind : 'playScroll', deltaY : 48},
        {kind : 'playScroll', deltaY : -600},
    ]);
});
