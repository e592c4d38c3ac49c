// The web remote's page: draws the window's state as the program pushes it, and sends the
// taps back as commands. Everything shown comes from the program; text is set as text only.
'use strict';
(() => {
  const token = location.pathname.split('/')[1] || '';
  const $ = (id) => document.getElementById(id);
  let socket = null;
  let state = null;
  let nextId = 1;
  let retries = 0;
  let shownGroup = null; // the pattern group whose buttons are shown
  let openGroup = true; // the shown group has just been chosen: show its marked pattern
  const dirty = new Set(); // level fields typed into since the last user pattern

  function el(tag, props, text) {
    const e = document.createElement(tag);
    Object.assign(e, props || {});
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Makes `parent` hold exactly `count` children, made by `make`, reused where they exist, so
  // that a tap in progress is not lost when a new state arrives.
  function children(parent, count, make) {
    while (parent.children.length > count) parent.lastElementChild.remove();
    while (parent.children.length < count) parent.appendChild(make(parent.children.length));
    return Array.from(parent.children);
  }

  function send(command) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    command.id = nextId++;
    document.body.classList.add('busy');
    socket.send(JSON.stringify(command));
  }

  // An error stays until a later command succeeds or it is tapped away: one glance away from
  // the phone must not lose it, and a stale one must not outlive the next success.
  function toast(text) {
    const t = $('toast');
    t.textContent = text;
    t.hidden = false;
  }

  function clearToast() {
    $('toast').hidden = true;
  }

  function setLink(text, mode) {
    $('link-text').textContent = text;
    for (const m of ['online', 'offline', 'demo']) document.body.classList.toggle(m, m === mode);
  }

  function connect() {
    socket = new WebSocket(`ws://${location.host}/${token}/ws`);
    socket.onopen = () => { retries = 0; };
    socket.onmessage = (event) => {
      let m;
      try { m = JSON.parse(event.data); } catch (e) { return; }
      if (m.type === 'state') { state = m; draw(); }
      else if (m.type === 'refused' || m.type === 'expired') { document.body.classList.remove('busy'); toast(m.reason || 'refused'); }
      else if (m.type === 'done') { document.body.classList.remove('busy'); clearToast(); }
      else if (m.type === 'superseded') document.body.classList.remove('busy');
      else if (m.type === 'live') drawLive(m);
    };
    socket.onclose = () => {
      socket = null;
      drawLive({ running: false });
      retries += 1;
      setLink(retries > 3 ? 'Not connected: the remote may have been stopped; open its new address'
                          : 'Not connected: trying again…', 'offline');
      setTimeout(connect, Math.min(5000, 500 * retries));
    };
  }

  // ---- Drawing ------------------------------------------------------------------------------

  function draw() {
    const c = state.connection;
    // A measurement holding the generator is said where the connection is, in the demo colour.
    setLink(c.held || c.text, c.sending && !c.held ? 'online' : 'demo');
    document.body.classList.toggle('busy', !!c.busy);
    $('now-group').textContent = state.labels.group;
    $('now-pattern').textContent = state.labels.pattern;
    const r = state.reply;
    // The reply without its line end: "CB75 → OK".
    const answer = r ? r.reply.replace(/(\\r)?\\n$|\\r$/, '') : '';
    $('reply').textContent = r ? `${r.word} → ${answer || r.outcome}` : (state.notice || '');
    drawPatterns();
    drawSignal();
    drawUser();
    drawMisc();
    drawHistory();
  }

  function drawPatterns() {
    const groups = state.patterns;
    const marked = groups.findIndex((g) => g.items.some((i) => i.checked));
    if (shownGroup === null) shownGroup = Math.max(0, marked);
    children($('groups'), groups.length, () => {
      const b = el('button', { type: 'button' });
      b.setAttribute('role', 'tab');
      b.addEventListener('click', () => {
        shownGroup = Array.from(b.parentNode.children).indexOf(b);
        openGroup = true;
        drawPatterns();
      });
      return b;
    }).forEach((b, i) => {
      b.textContent = groups[i].title;
      b.setAttribute('aria-selected', String(i === shownGroup));
      b.setAttribute('aria-pressed', String(i === shownGroup));
      b.classList.toggle('has-mark', i === marked);
    });
    const group = groups[shownGroup];
    children($('pattern-grid'), group.items.length, () => {
      const b = el('button', { type: 'button' });
      b.addEventListener('click', () => send({ do: 'menu', array: b.dataset.array, index: Number(b.dataset.index) }));
      return b;
    }).forEach((b, i) => {
      const item = group.items[i];
      b.textContent = item.text;
      b.dataset.array = group.array;
      b.dataset.index = String(i);
      b.disabled = !item.enabled;
      b.setAttribute('aria-pressed', String(item.checked));
    });
    if (openGroup) {
      // A group opens at its top, or at its marked pattern.
      openGroup = false;
      const grid = $('pattern-grid');
      grid.scrollTop = 0;
      const on = grid.querySelector('button[aria-pressed="true"]');
      if (on) showInList(grid, on, 24);
    }
  }

  function fillSelect(select, groups) {
    // One option per item; an optgroup per array when there are several.
    const signature = JSON.stringify(groups.map((g) => [g.title, g.items.map((i) => [i.text, i.enabled])]));
    if (select.dataset.signature !== signature) {
      select.replaceChildren();
      for (const g of groups) {
        const parent = groups.length > 1 ? select.appendChild(el('optgroup', { label: g.title })) : select;
        g.items.forEach((item, i) => {
          parent.appendChild(el('option', { value: `${g.array}:${i}`, disabled: !item.enabled }, item.text));
        });
      }
      select.dataset.signature = signature;
    }
    let value = '';
    for (const g of groups) g.items.forEach((item, i) => { if (item.checked) value = `${g.array}:${i}`; });
    select.value = value;
    if (!value) select.selectedIndex = -1;
    select.disabled = !groups.some((g) => g.items.some((i) => i.enabled));
  }

  function drawSignal() {
    for (const select of document.querySelectorAll('select[data-array]')) {
      const g = state.signal.find((s) => s.array === select.dataset.array);
      if (g) fillSelect(select, [g]);
    }
    fillSelect($('format'), state.formats);
    const l = state.labels;
    $('signal-summary').textContent = [l.output, l.format].filter(Boolean).join(' · ');
  }

  // One radio button per name; with notes, each button shows its note under the name.
  function segmented(parent, names, current, onTap, notes) {
    children(parent, names.length, (i) => {
      const b = el('button', { type: 'button' });
      b.setAttribute('role', 'radio');
      b.addEventListener('click', () => onTap(i));
      b.appendChild(el('span', { className: 'name' }));
      b.appendChild(el('span', { className: 'caption' }));
      return b;
    }).forEach((b, i) => {
      b.firstChild.textContent = names[i];
      const note = notes ? notes[i] : '';
      if (b.lastChild.dataset.note !== note) {
        // A note wraps between its words only: "1-254" is not split at its dash.
        const parts = [];
        note.split(/\s+/).filter(Boolean).forEach((word, k) => {
          if (k) parts.push(' ');
          parts.push(el('span', {}, word));
        });
        b.lastChild.replaceChildren(...parts);
        b.lastChild.dataset.note = note;
      }
      b.lastChild.hidden = !notes;
      b.setAttribute('aria-checked', String(i === current));
    });
  }

  function userButton(parent, count, buttons) {
    children(parent, count, () => {
      const b = el('button', { type: 'button' });
      b.addEventListener('click', () => {
        const fields = b.dataset.colour === 'true' ? ['red', 'green', 'blue'] : ['gray'];
        const levels = fields.map((f) => $(f).value.trim() || '0');
        if (levels.some((v) => !/^[0-9]{1,5}(\.[0-9]{1,3})?$/.test(v))) {
          toast('A level is a number, e.g. 50 or 50.5');
          return;
        }
        fields.forEach((f) => dirty.delete(f));
        send({ do: 'user', button: b.dataset.name, scale: state.user.scale, range: state.user.range, levels });
      });
      return b;
    }).forEach((b, i) => {
      b.textContent = buttons[i].text;
      b.dataset.name = buttons[i].name;
      b.dataset.colour = String(buttons[i].colour);
    });
  }

  function drawUser() {
    const u = state.user;
    segmented($('scales'), u.scaleNames, u.scale, (i) => send({ do: 'scale', index: i }), u.scales);
    segmented($('ranges'), u.ranges, u.range, (i) => send({ do: 'range', index: i }));
    for (const f of ['red', 'green', 'blue', 'gray']) {
      const input = $(f);
      if (!dirty.has(f) && document.activeElement !== input) input.value = u.levels[f];
    }
    userButton($('colour-buttons'), 2, u.buttons.filter((b) => b.colour));
    userButton($('gray-buttons'), 4, u.buttons.filter((b) => !b.colour));
    $('user-summary').textContent = `${u.scaleNames[u.scale]} · ${u.ranges[u.range]}`;
  }

  // The Misc menu: one row of buttons per item array, the checked item marked.
  function drawMisc() {
    const arrays = state.misc;
    const chosen = [];
    children($('misc'), arrays.length, () => {
      const box = el('div', { className: 'option' });
      box.setAttribute('role', 'group');
      box.appendChild(el('div', { className: 'option-title' }));
      box.appendChild(el('div', { className: 'grid options' }));
      return box;
    }).forEach((box, a) => {
      const g = arrays[a];
      box.firstChild.textContent = g.title;
      box.setAttribute('aria-label', g.title);
      box.dataset.array = g.array;
      children(box.lastChild, g.items.length, () => {
        const b = el('button', { type: 'button' });
        b.addEventListener('click', () => send({ do: 'menu', array: b.dataset.array, index: Number(b.dataset.index) }));
        return b;
      }).forEach((b, i) => {
        const item = g.items[i];
        b.textContent = item.text;
        b.dataset.array = g.array;
        b.dataset.index = String(i);
        b.disabled = !item.enabled;
        b.setAttribute('aria-pressed', String(item.checked));
        if (item.checked) chosen.push(`${g.title} ${item.text}`);
      });
    });
    $('misc-summary').textContent = chosen.join(' · ');
  }

  function rowText(cells) {
    return cells.slice(1).filter((c) => c !== '').join(' ');
  }

  // Scrolls the list, never the page: the button just tapped stays under the thumb. `fade` is
  // the height at the list's bottom edge where items fade out.
  function showInList(list, li, fade = 0) {
    const height = list.clientHeight - fade;
    if (li.offsetTop < list.scrollTop) list.scrollTop = li.offsetTop;
    else if (li.offsetTop + li.offsetHeight > list.scrollTop + height)
      list.scrollTop = li.offsetTop + li.offsetHeight - height;
  }

  function drawHistory() {
    const h = state.history;
    $('history-count').textContent = `${h.total} rows · recording: ${h.record}`;
    const list = $('history');
    children(list, h.rows.length, () => {
      const li = el('li');
      li.setAttribute('role', 'option');
      li.appendChild(el('span', { className: 'key' }));
      li.appendChild(el('span', { className: 'levels-text' }));
      li.addEventListener('click', () => {
        const row = Number(li.dataset.row);
        send({ do: 'select', row, line: li.dataset.line });
      });
      return li;
    }).forEach((li, i) => {
      const cells = h.rows[i];
      const row = h.first + i;
      li.dataset.row = String(row);
      li.dataset.line = cells.join(',');
      li.firstChild.textContent = `${row + 1}. ${cells[0]}`;
      li.lastChild.textContent = rowText(cells);
      const selected = row === h.selected;
      if (selected && li.getAttribute('aria-selected') !== 'true') showInList(list, li);
      li.setAttribute('aria-selected', String(selected));
    });
    const s = h.selected;
    const shown = s >= h.first && s < h.first + h.rows.length ? h.rows[s - h.first] : null;
    $('selected-row').textContent = shown ? `Row ${s + 1}: ${shown[0]} ${rowText(shown)}` : 'No row selected';
    $('send').disabled = !shown;
    $('prev').disabled = !shown || s <= 0;
    $('next').disabled = !shown || s >= h.total - 1;
  }

  // Live mode as the Measure window runs it; the values stay those of the newest reading, shown
  // dimmed while the generator has moved on to another patch.
  function drawLive(m) {
    const panel = $('live');
    // An end by a failure is said, as the Measure window says it; a stop at the desktop is not.
    if (!m.running && !panel.hidden && m.message) toast(`Live mode ended: ${m.message}`);
    panel.hidden = !m.running;
    document.body.classList.toggle('live', !!m.running);
    if (!m.running) return;
    $('live-patch').textContent = m.patch;
    $('live-step').textContent = `step ${m.step + 1} of ${m.steps}`;
    $('live-prev').disabled = m.step <= 0;
    $('live-next').disabled = m.step >= m.steps - 1;
    const r = m.reading;
    panel.classList.toggle('stale', !r || r.step !== m.step);
    const fixed = (v, digits) => (typeof v === 'number' ? v.toFixed(digits) : '–');
    $('live-Y').textContent = r ? fixed(r.Y, r.Y < 10 ? 3 : 2) : '–';
    $('live-xy').textContent = r ? `${fixed(r.x, 4)}, ${fixed(r.y, 4)}` : '–';
    $('live-cct').textContent = r ? fixed(r.cct, 0) : '–';
    $('live-dE').textContent = r ? fixed(r.deltaE, 2) : '–';
    panel.dataset.count = r ? String(r.count) : '0';
    // ±10 % around 100 % fills a bar's half: an adjustment of a few percent shows plainly.
    const said = [];
    for (const bar of panel.querySelectorAll('.bar')) {
      const c = bar.dataset.channel;
      const v = r && r.balance ? r.balance[c] : null;
      const fill = bar.firstElementChild;
      if (typeof v === 'number') {
        const off = Math.max(-10, Math.min(10, v - 100)) / 10 * 50;
        fill.style.height = `${Math.abs(off)}%`;
        fill.style.bottom = off >= 0 ? '50%' : `${50 + off}%`;
        fill.hidden = false;
      } else {
        fill.hidden = true;
      }
      bar.lastElementChild.textContent = `${c.toUpperCase()} ${fixed(v, 1)}`;
      said.push(`${{ r: 'red', g: 'green', b: 'blue' }[c]} ${typeof v === 'number' ? `${v.toFixed(1)} %` : 'none'}`);
    }
    $('live-balance').setAttribute('aria-label', r ? `RGB balance: ${said.join(', ')}` : 'RGB balance: no reading yet');
  }

  // ---- Controls that exist from the start -----------------------------------------------------

  for (const select of [...document.querySelectorAll('select[data-array]'), $('format')]) {
    select.addEventListener('change', () => {
      const [array, index] = select.value.split(':');
      send({ do: 'menu', array, index: Number(index) });
    });
  }
  for (const f of ['red', 'green', 'blue', 'gray']) $(f).addEventListener('input', () => dirty.add(f));
  $('toast').addEventListener('click', clearToast);
  $('send').addEventListener('click', () => {
    const h = state && state.history;
    if (!h || h.selected < h.first || h.selected >= h.first + h.rows.length) return;
    send({ do: 'send', row: h.selected, line: h.rows[h.selected - h.first].join(',') });
  });
  $('prev').addEventListener('click', () => send({ do: 'prev' }));
  $('next').addEventListener('click', () => send({ do: 'next' }));
  $('live-prev').addEventListener('click', () => send({ do: 'previous step' }));
  $('live-next').addEventListener('click', () => send({ do: 'next step' }));

  connect();
})();
