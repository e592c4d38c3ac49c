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
  const dirty = new Set(); // level fields typed into since the last user pattern
  let toastTimer = 0;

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

  function toast(text) {
    const t = $('toast');
    t.textContent = text;
    t.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { t.hidden = true; }, 5000);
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
      else if (m.type === 'done' || m.type === 'superseded') document.body.classList.remove('busy');
    };
    socket.onclose = () => {
      socket = null;
      retries += 1;
      setLink(retries > 3 ? 'Not connected: the remote may have been stopped; open its new address'
                          : 'Not connected: trying again…', 'offline');
      setTimeout(connect, Math.min(5000, 500 * retries));
    };
  }

  // ---- Drawing ------------------------------------------------------------------------------

  function draw() {
    const c = state.connection;
    const where = c.port ? ` on ${c.port}` : '';
    if (c.lost) setLink(`Port lost${where}: nothing is sent`, 'demo');
    else if (!c.commands) setLink(`No HXT-2416 answering${where}: nothing is sent`, 'demo');
    else setLink(c.port ? `Connected to ${c.port}` : 'Connected', 'online');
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
    drawHistory();
  }

  function drawPatterns() {
    const groups = state.patterns;
    const marked = groups.findIndex((g) => g.items.some((i) => i.checked));
    if (shownGroup === null) shownGroup = Math.max(0, marked);
    children($('groups'), groups.length, () => {
      const b = el('button', { type: 'button' });
      b.setAttribute('role', 'tab');
      b.addEventListener('click', () => { shownGroup = Array.from(b.parentNode.children).indexOf(b); drawPatterns(); });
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

  function segmented(parent, names, current, onTap) {
    children(parent, names.length, (i) => {
      const b = el('button', { type: 'button' });
      b.setAttribute('role', 'radio');
      b.addEventListener('click', () => onTap(i));
      return b;
    }).forEach((b, i) => {
      b.textContent = names[i];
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
    segmented($('scales'), u.scales, u.scale, (i) => send({ do: 'scale', index: i }));
    segmented($('ranges'), u.ranges, u.range, (i) => send({ do: 'range', index: i }));
    $('limits').textContent = u.limits[u.scale] || '';
    for (const f of ['red', 'green', 'blue', 'gray']) {
      const input = $(f);
      if (!dirty.has(f) && document.activeElement !== input) input.value = u.levels[f];
    }
    userButton($('colour-buttons'), 2, u.buttons.filter((b) => b.colour));
    userButton($('gray-buttons'), 4, u.buttons.filter((b) => !b.colour));
    $('user-summary').textContent = `${u.scales[u.scale]} · ${u.ranges[u.range]}`;
  }

  function rowText(cells) {
    return cells.slice(1).filter((c) => c !== '').join(' ');
  }

  // Scrolls the list, never the page: the button just tapped stays under the thumb.
  function showInList(list, li) {
    if (li.offsetTop < list.scrollTop) list.scrollTop = li.offsetTop;
    else if (li.offsetTop + li.offsetHeight > list.scrollTop + list.clientHeight)
      list.scrollTop = li.offsetTop + li.offsetHeight - list.clientHeight;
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

  // ---- Controls that exist from the start -----------------------------------------------------

  for (const select of [...document.querySelectorAll('select[data-array]'), $('format')]) {
    select.addEventListener('change', () => {
      const [array, index] = select.value.split(':');
      send({ do: 'menu', array, index: Number(index) });
    });
  }
  for (const f of ['red', 'green', 'blue', 'gray']) $(f).addEventListener('input', () => dirty.add(f));
  $('send').addEventListener('click', () => {
    const h = state && state.history;
    if (!h || h.selected < h.first || h.selected >= h.first + h.rows.length) return;
    send({ do: 'send', row: h.selected, line: h.rows[h.selected - h.first].join(',') });
  });
  $('prev').addEventListener('click', () => send({ do: 'prev' }));
  $('next').addEventListener('click', () => send({ do: 'next' }));

  connect();
})();
