// Called with the initial playing state. While a component is paused, a
// transparent shield over the whole page takes every pointer event and no
// text caret shows, so the page looks alive but cannot be operated.
((initiallyPlaying) => {
    let playing = initiallyPlaying;

    const shield = document.createElement('div');
    shield.setAttribute('data-morvex-overlay', 'paused-input');
    shield.setAttribute(
        'style', 'all:initial!important;position:fixed!important;inset:0!important;display:block!important;' +
                     'z-index:2147483647!important;cursor:default!important;pointer-events:auto!important;' +
                     'user-select:none!important;');

    const caretStyle = document.createElement('style');
    caretStyle.setAttribute('data-morvex-overlay', 'paused-animation');
    const unedited = ':not([data-morvex-editing]):not([data-morvex-editing] *)';
    const paused = 'html[data-morvex-paused]';
    caretStyle.textContent = [
        `${paused}${unedited}`,
        `${paused} *${unedited}`,
        `${paused} *${unedited}::before`,
        `${paused} *${unedited}::after`,
    ].join(',\n') + ' { caret-color: transparent !important; }';

    const apply = () => {
        const root = document.documentElement;
        if (!root) return;
        root.appendChild(caretStyle);
        root.appendChild(shield);
        const shieldHidden = playing || window.__morvexComponentEditing === true;
        shield.style.setProperty('display', shieldHidden ? 'none' : 'block', 'important');
        if (playing)
            root.removeAttribute('data-morvex-paused');
        else
            root.setAttribute('data-morvex-paused', '');
    };

    window.__morvexSetComponentPlaying = (value) => {
        playing = value;
        apply();
    };

    if (document.documentElement)
        apply();
    else
        document.addEventListener('DOMContentLoaded', apply, {once : true});
})
