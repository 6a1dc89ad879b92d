// The body of an async function; declare `storyId` and `isLocal` before it.
// Answers the story's controls as JSON text: arg and global types reduced to
// what the inspector shows, and defaults that are plain values.
const preview = window.__STORYBOOK_PREVIEW__;
if (!preview || !preview.storyStore) throw new Error('Storybook preview is not ready');
const store = preview.storyStore;
const story = await store.loadStory({storyId});
if (isLocal && !('__MORVEX_LOCAL_COMPONENT__' in window)) throw new Error('Local component controls are not ready');
const project = store.projectAnnotations || {};
const local = window.__MORVEX_LOCAL_COMPONENT__;

const reduceType = (type) => {
    if (!type || typeof type !== 'object') return type;
    const reduced = {};
    for (const key of [ 'name', 'description', 'control', 'options', 'toolbar' ])
        if (type[key] !== undefined) reduced[key] = type[key];
    if (type.table && typeof type.table === 'object') reduced.table = {disable : type.table.disable};
    if (type.type !== undefined)
        reduced.type = type.type && typeof type.type === 'object' ? {name : type.type.name} : type.type;
    return reduced;
};
const reduceTypes = (types) => {
    const reduced = {};
    for (const [name, type] of Object.entries(types || {}))
        reduced[name] = reduceType(type);
    return reduced;
};
const isPlain = (value) => value === null || [ 'string', 'number', 'boolean' ].includes(typeof value);
const plainValues = (values) => {
    const kept = {};
    for (const [name, value] of Object.entries(values || {}))
        if (isPlain(value) || (Array.isArray(value) && value.every(isPlain))) kept[name] = value;
    return kept;
};
const storeGlobals = store.globals && store.globals.initialGlobals;
return JSON.stringify({
    argTypes : reduceTypes(local && local.argTypes ? local.argTypes : story && story.argTypes),
    args : plainValues(local && local.args ? local.args : story && story.initialArgs),
    globalTypes : reduceTypes(project.globalTypes),
    globals : plainValues(storeGlobals || project.initialGlobals || project.globals),
    storyGlobals : plainValues(story && story.globals),
});
