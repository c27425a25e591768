-- Drives the Neovim plugin as a user would, on the project editors_test.sh
-- made: open a source, :WeavasmShow, compare the split with the tool's own
-- view, move the cursor to three lines and compare the highlighted lines
-- with --at's, press Enter on an instruction, then edit, save and show
-- again. Writes "ok" or the failures to $RESULT, and quits.
--
-- The steps run in a coroutine resumed by timers, so that the editor's main
-- loop runs between them: keys are typed as a user types them, and the
-- plugin's autocommands (CursorMoved) fire as they do for a user.
local env = vim.env
local failures = {}
local function fail(what)
  table.insert(failures, what)
end
local function read_lines(name)
  return vim.fn.readfile(name)
end
local function read_json(name)
  return vim.fn.json_decode(table.concat(vim.fn.readfile(name), '\n'))
end
-- Lets the main loop run until `done()` is true, or `ms` pass.
local function wait(done, ms)
  local co = coroutine.running()
  local until_ms = vim.loop.now() + (ms or 20000)
  local function tick()
    if done() or vim.loop.now() > until_ms then
      coroutine.resume(co)
    else
      vim.defer_fn(tick, 20)
    end
  end
  vim.defer_fn(tick, 20)
  coroutine.yield()
  return done()
end
-- Types `keys` and waits until the loop has taken them (and run the
-- autocommands after them).
local function type_keys(keys)
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), 't', false)
  local typed = false
  vim.defer_fn(function() typed = true end, 150)
  wait(function() return typed and vim.fn.getchar(1) == 0 end)
end
local function finish()
  local text = #failures == 0 and { 'ok' } or failures
  vim.fn.writefile(text, env.RESULT)
  vim.cmd('qall!')
end

local function steps()
  vim.cmd('runtime plugin/weavasm.lua')
  local weavasm = require('weavasm')
  weavasm.setup({ cmd = env.WEAVASM })
  vim.cmd('edit ' .. env.SOURCE)
  local src = vim.api.nvim_get_current_buf()
  local src_win = vim.api.nvim_get_current_win()
  vim.api.nvim_win_set_cursor(0, { tonumber(env.SHOW_LINE), 0 })
  vim.cmd('WeavasmShow')
  if not wait(function() return weavasm.state(src) ~= nil end) then
    return fail('the view did not come')
  end
  local state = weavasm.state(src)
  if vim.api.nvim_get_current_win() ~= src_win then
    fail('the cursor left the source window')
  end
  -- The split's lines are the tool's view.
  local want = read_lines(env.VIEW)
  local got = vim.api.nvim_buf_get_lines(state.view, 0, -1, false)
  if not vim.deep_equal(got, want) then
    fail('the split differs from weavasm --view: got ' .. #got .. ' lines, want ' .. #want .. '\n' ..
      table.concat(got, '\n'))
  end
  local rows_of_asm = {}
  for i, v in ipairs(read_json(env.VIEW_JSON).view) do
    if v.asm ~= vim.NIL then
      rows_of_asm[v.asm] = i - 1
    end
  end
  -- The cursor moved to three lines, by keys: the highlights are --at's.
  for _, line in ipairs(vim.split(env.FOLLOW_LINES, ' ')) do
    type_keys(line .. 'G')
    if vim.api.nvim_win_get_cursor(src_win)[1] ~= tonumber(line) then
      fail('the cursor is not on line ' .. line)
    end
    local expected = {}
    for _, l in ipairs(read_json(env.AT_PREFIX .. line .. '.json').lines) do
      table.insert(expected, rows_of_asm[l.asm])
    end
    table.sort(expected)
    local marks = {}
    for _, m in ipairs(vim.api.nvim_buf_get_extmarks(state.view, weavasm.namespace, 0, -1, {})) do
      table.insert(marks, m[2])
    end
    table.sort(marks)
    if #expected == 0 then
      fail('--at gives no instructions of line ' .. line .. ': a test line must have some')
    end
    if not vim.deep_equal(marks, expected) then
      fail('line ' .. line .. ': highlighted rows ' .. vim.inspect(marks) .. ', --at gives ' .. vim.inspect(expected))
    end
    local top = vim.api.nvim_win_get_cursor(state.win)[1] - 1
    if top ~= expected[1] then
      fail('line ' .. line .. ': the view is at row ' .. top .. ', not at the first instruction')
    end
  end
  -- Enter on an instruction: the cursor goes to its source line.
  local jump_row = tonumber(env.JUMP_ROW)
  vim.api.nvim_set_current_win(state.win)
  vim.api.nvim_win_set_cursor(state.win, { jump_row, 0 })
  type_keys('<CR>')
  if vim.api.nvim_get_current_buf() ~= src then
    fail('Enter did not go to the source')
  elseif vim.api.nvim_win_get_cursor(0)[1] ~= tonumber(env.JUMP_LINE) then
    fail('Enter went to line ' .. vim.api.nvim_win_get_cursor(0)[1] .. ', not ' .. env.JUMP_LINE)
  end
  -- Edited, saved and shown again: the view is the new one.
  vim.api.nvim_buf_set_lines(src, tonumber(env.EDIT_LINE) - 1, tonumber(env.EDIT_LINE), false, { env.EDIT_TEXT })
  vim.cmd('write')
  local before = state
  vim.cmd('WeavasmShow')
  if not wait(function() return weavasm.state(src) ~= before end) then
    return fail('the view did not come again')
  end
  local again = table.concat(vim.api.nvim_buf_get_lines(weavasm.state(src).view, 0, -1, false), '\n')
  if not again:find(env.EDIT_SEEN, 1, true) then
    fail('after the save the view lacks "' .. env.EDIT_SEEN .. '":\n' .. again)
  end
  if weavasm.state(src).win ~= state.win then
    fail('showing again made another window')
  end
end

vim.defer_fn(function()
  coroutine.wrap(function()
    local ok, err = pcall(steps)
    if not ok then
      fail('error: ' .. tostring(err))
    end
    finish()
  end)()
end, 0)
