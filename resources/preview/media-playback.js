// Called with true to pause every playing audio and video element of a page
// that is put away, and with false to resume exactly those.
((suspend) => {
    const marker = 'data-morvex-suspended-media';
    if (suspend) {
        for (const media of document.querySelectorAll('audio, video'))
            if (!media.paused) {
                media.setAttribute(marker, '');
                media.pause();
            }
        return;
    }
    for (const media of document.querySelectorAll(`[${marker}]`)) {
        media.removeAttribute(marker);
        const playing = media.play();
        if (playing && playing.catch) playing.catch(() => {});
    }
})
