// Reports the render state of the page to the view: "ready" once the story
// has rendered, "failed" with a message when it throws or is missing. Runs
// after a line that sets window.__MORVEX_PREVIEW_TOKEN__; every report
// carries that token so that the view can drop reports of older documents.
(() => {
    const token = window.__MORVEX_PREVIEW_TOKEN__;
    let settled = false;

    const report = (state, message = '', kind = 'render') => {
        if (state === 'ready' || state === 'failed') settled = true;
        // A frame inside the page could post too; only the page itself speaks.
        if (window !== window.top) return;
        const handlers = window.webkit && window.webkit.messageHandlers;
        const handler = handlers && handlers.morvexPreview;
        if (handler) handler.postMessage({state, message : String(message), kind, token});
    };

    window.addEventListener('morvex:preview-state', (event) => {
        const detail = (event && event.detail) || {};
        report(detail.state, detail.message === undefined ? '' : detail.message,
               detail.kind === undefined ? 'render' : detail.kind);
    });

    let connectAttempts = 0;
    const connect = () => {
        const preview = window.__STORYBOOK_PREVIEW__;
        if (!preview || !preview.channel) {
            if (++connectAttempts < 300) setTimeout(connect, 100);
            return;
        }
        const channel = preview.channel;

        // Storybook still announces a render that threw as rendered, after
        // the exception; such a render is not ready until a new one begins.
        let renderFailed = false;
        const failedNow = () =>
            renderFailed || (!!document.body && document.body.classList.contains('sb-show-errordisplay'));
        // Args applied while a render was pending queue another render; the
        // first one still shows the old args.
        const staleNow = () => !!(preview.currentRender && preview.currentRender.rerenderEnqueued);
        const readyNow = () => !window.__MORVEX_DESIGN_PAGE__ && !failedNow() && !staleNow();
        // What Storybook's error display shows: its first line is the
        // error's, the rest its stack. Empty while the display is hidden.
        const displayedError = () => {
            if (!document.body || !document.body.classList.contains('sb-show-errordisplay')) return '';
            const text = (id) => {
                const element = document.getElementById(id);
                return element ? String(element.textContent || '').trim() : '';
            };
            return [ text('error-message'), text('error-stack') ].filter((part) => part).join('\n');
        };

        channel.on('storyRenderPhaseChanged', (change) => {
            if (change && (change.newPhase === 'preparing' || change.newPhase === 'loading'))
                renderFailed = false;
        });
        channel.on('storyRendered', () => {
            if (readyNow()) report('ready');
        });
        channel.on('storyErrored', (error) => {
            renderFailed = true;
            report('failed', (error && (error.description || error.message)) || error);
        });
        channel.on('storyThrewException', (error) => {
            renderFailed = true;
            report('failed', (error && error.message) || error);
        });
        // Storybook calls a story missing both when its index lacks it and
        // when its module threw while it was imported; only in the second
        // case is the story indexed, and its error is in the display.
        const notIndexed = (id) => {
            const index = preview.storyStoreValue && preview.storyStoreValue.storyIndex;
            return !!(index && index.entries) && !Object.prototype.hasOwnProperty.call(index.entries, String(id));
        };
        const failedAsDisplayed = (id) => {
            const error = displayedError();
            if (!error || notIndexed(id)) return false;
            renderFailed = true;
            report('failed', error);
            return true;
        };
        channel.on('storyMissing', (id) => {
            if (!failedAsDisplayed(id)) report('failed', 'Story not available: ' + id, 'missing');
        });
        // The preview's own setup failed (preview.js, the index): no story renders.
        channel.on('configError', (error) => {
            renderFailed = true;
            report('failed', displayedError() || (error && error.message) || error);
        });

        // A subscription made while a play function runs can miss "storyRendered".
        let phaseChecks = 0;
        const checkPhase = () => {
            if (settled || window.__MORVEX_DESIGN_PAGE__) return;
            // A failure announced before this script listened still shows.
            if (failedAsDisplayed(new URLSearchParams(window.location.search).get('id'))) return;
            const phase = preview.currentRender && preview.currentRender.phase;
            if ((phase === 'completed' || phase === 'finished') && readyNow()) {
                report('ready');
                return;
            }
            if (++phaseChecks < 300) setTimeout(checkPhase, 100);
        };
        checkPhase();
    };
    connect();
})();
