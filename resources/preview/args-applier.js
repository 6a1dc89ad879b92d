// Called with the item's typed args and globals and the arg keys known from
// earlier renders. Applies the args that fit the story's arg types through
// Storybook's channel, and tells the view which keys need review: values of
// the wrong type or outside the options, and keys the story no longer has.
((args, globals, insertedKnownKeys) => {
    let attempts = 0;
    const apply = () => {
        const preview = window.__STORYBOOK_PREVIEW__;
        const render = preview && preview.currentRender;
        const story = render && render.story;
        // Newer Storybooks keep the store in storyStoreValue until it is
        // initialised; their storyStore is a stand-in that is always there.
        const store =
            preview && ('storyStoreValue' in preview ? preview.storyStoreValue : preview.storyStore);
        if (!preview || !store || !preview.channel || !story) {
            if (++attempts < 100) setTimeout(apply, 100);
            return;
        }
        const storyId = story.id || new URLSearchParams(window.location.search).get('id');
        const localComponent = window.__MORVEX_LOCAL_COMPONENT__;
        const argTypes = (localComponent && localComponent.argTypes) || story.argTypes || {};
        const known = new Set([...insertedKnownKeys, ...Object.keys(argTypes) ]);

        const compatible = {};
        const review = [];
        for (const [key, value] of Object.entries(args)) {
            const spec = argTypes[key];
            const control = spec && spec.control;
            const type = spec && ((spec.type && spec.type.name) ||
                                  (typeof control === 'string' ? control : control && control.type));
            const options = spec && spec.options;
            const typeFits = !['string', 'number', 'boolean'].includes(type) || typeof value === type;
            const inOptions = (candidate) => options.includes(candidate);
            const optionsFit =
                !Array.isArray(options) || (Array.isArray(value) ? value.every(inOptions) : inOptions(value));
            const stillKnown = !known.has(key) || !!spec;
            if (typeFits && optionsFit && stillKnown)
                compatible[key] = value;
            else
                review.push(key);
        }

        const handlers = window.webkit && window.webkit.messageHandlers;
        const handler = handlers && handlers.morvexPreview;
        if (handler && window === window.top)
            handler.postMessage({
                state : 'properties',
                keys : review,
                knownKeys : [...known ],
                token : window.__MORVEX_PREVIEW_TOKEN__,
            });
        if (Object.keys(compatible).length)
            preview.channel.emit('updateStoryArgs', {storyId, updatedArgs : compatible});
        if (Object.keys(globals).length) preview.channel.emit('updateGlobals', {globals});
    };
    apply();
})
