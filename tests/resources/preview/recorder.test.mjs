import assert from 'node:assert/strict';
import {test} from 'node:test';

import {makePage, plain, source} from './page.mjs';

function recorded(page) {
    return plain(page.window.__morvexDiagnostics.events.map((event) => [event.kind, event.message]));
}

test('the newest 40 console messages are kept, each cut to 2000 characters', () => {
    const page = makePage();
    page.run(source('diagnostics-recorder.js'));
    for (let i = 0; i < 41; i++)
        page.window.console.warn('warning', i);
    page.window.console.error('x'.repeat(5000));
    const events = page.window.__morvexDiagnostics.events;
    assert.equal(events.length, 40);
    assert.equal(events[0].message, 'warning 2');
    assert.equal(events[39].kind, 'console.error');
    assert.equal(events[39].message.length, 2000);
});

test('console values are written as text, JSON, or an error’s stack', () => {
    const page = makePage();
    page.run(source('diagnostics-recorder.js'));
    const error = new Error('Boom');
    error.stack = 'Error: Boom\n    at render';
    const circular = {};
    circular.self = circular;
    page.window.console.error('failed:', {code : 7}, error, circular);
    assert.deepEqual(
        recorded(page),
        [ [ 'console.error', 'failed: {"code":7} Error: Boom\n    at render [object Object]' ] ]);
});

test('page errors, failed resources and rejections are recorded', () => {
    const page = makePage();
    page.run(source('diagnostics-recorder.js'));
    page.window.dispatchEvent(
        {type : 'error', target : page.run('window'), message : 'Oops', filename : 'app.js', lineno : 3});
    page.window.dispatchEvent({type : 'error', target : {src : 'http://x/logo.png'}});
    page.window.dispatchEvent({type : 'error', target : {tagName : 'LINK'}});
    page.window.dispatchEvent({type : 'unhandledrejection', reason : {message : 'nope'}});
    page.window.dispatchEvent({type : 'unhandledrejection', reason : 'plain'});
    assert.deepEqual(recorded(page), [
        [ 'error', 'Oops:app.js:3' ],
        [ 'resource', 'http://x/logo.png' ],
        [ 'resource', 'LINK' ],
        [ 'rejection', 'nope' ],
        [ 'rejection', 'plain' ],
    ]);
});

test('failed fetches are recorded and still reach the page', async () => {
    const page = makePage();
    page.window.fetch = async (request) => {
        if (String(request).includes('down')) throw new Error('offline');
        return {ok : false, status : 404, url : String(request)};
    };
    page.run(source('diagnostics-recorder.js'));
    const response = await page.window.fetch('http://x/missing.json');
    assert.equal(response.status, 404);
    await assert.rejects(page.window.fetch('http://down/'), /offline/);
    assert.deepEqual(recorded(page), [
        [ 'http', '404 http://x/missing.json' ],
        [ 'fetch', 'http://down/: Error: offline' ],
    ]);
});
