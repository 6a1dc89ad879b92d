// Keeps the last 40 console warnings and errors, page errors, failed
// resources, unhandled rejections and failed fetches of the page, so that a
// preview that renders wrongly can say why.
(() => {
    const limit = 40;
    const events = [];
    window.__morvexDiagnostics = {events};

    const record = (kind, message) => {
        events.push({kind, message : String(message).slice(0, 2000)});
        while (events.length > limit)
            events.shift();
    };

    // An Error's JSON form is "{}": its stack or message is what helps.
    const describe = (value) => {
        if (typeof value === 'string') return value;
        if (value instanceof Error) return value.stack || value.message || String(value);
        try {
            const json = JSON.stringify(value);
            return json === undefined ? String(value) : json;
        } catch (error) {
            return String(value);
        }
    };

    for (const level of ['warn', 'error']) {
        const original = console[level];
        console[level] = function(...values) {
            record('console.' + level, values.map(describe).join(' '));
            return original.apply(this, values);
        };
    }

    window.addEventListener('error', (event) => {
        const target = event.target;
        if (target && target !== window) {
            record('resource', target.src || target.href || target.tagName || 'Unknown resource');
            return;
        }
        const parts = [ event.message, event.filename, event.lineno ];
        record('error', parts.filter((part) => part !== undefined && part !== null && part !== '').join(':'));
    }, true);

    window.addEventListener('unhandledrejection', (event) => {
        const reason = event.reason;
        record('rejection', (reason && (reason.stack || reason.message)) || reason);
    });

    const originalFetch = window.fetch;
    if (typeof originalFetch === 'function') {
        window.fetch = async function(...parameters) {
            const first = parameters[0];
            const requestURL = first && first.url ? first.url : String(first);
            try {
                const response = await originalFetch.apply(this, parameters);
                if (!response.ok) record('http', response.status + ' ' + response.url);
                return response;
            } catch (error) {
                record('fetch', requestURL + ': ' + error);
                throw error;
            }
        };
    }
})();
