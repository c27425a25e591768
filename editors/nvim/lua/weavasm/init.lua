-- :WeavasmShow: a split with weavasm's view of the function under the
-- cursor (`weavasm -p DB FILE --at FILE:LINE --view --json=-`), the
-- instructions of the cursor's line highlighted as it moves, and Enter on
-- an instruction going to its source line. Everything shown and followed
-- comes from the tool's JSON: the view's text, and for each of its lines
-- the listing line and source line it stands for.
local database = require('weavasm.database')
local tool = require('weavasm.tool')

local M = {}

M.config = {
  -- The tool and options given before the others (e.g. { '--cache=off' }).
  cmd = 'weavasm',
  args = {},
}

local ns = vim.api.nvim_create_namespace('weavasm')
local function link_highlights()
  vim.cmd('highlight default link WeavasmLine Visual')
end
link_highlights()
-- A colour scheme clears the links: they come back after it.
vim.api.nvim_create_autocmd('ColorScheme', {
  group = vim.api.nvim_create_augroup('weavasm_highlights', { clear = true }),
  callback = link_highlights,
})

-- Per source buffer: { view = buffer, win = window, data = JSON, cwd,
-- mine = { [file index] = true } for the records that are this buffer's }.
local shown = {}
-- The request each source buffer waits for: only the last one is shown.
local asked = {}

function M.setup(opts)
  M.config = vim.tbl_extend('force', M.config, opts or {})
end

local function real(path, cwd)
  if path:sub(1, 1) ~= '/' then
    path = cwd .. '/' .. path
  end
  return vim.loop.fs_realpath(path) or vim.fn.simplify(path)
end

local function say(message)
  vim.notify(message, vim.log.levels.ERROR)
end

--- The rows of the view (from 1) whose instructions come from `line` of
--- this buffer's file.
function M.rows_for(state, line)
  local rows = {}
  for i, v in ipairs(state.data.view) do
    if not tool.is_null(v.asm) and not tool.is_null(v.file) and state.mine[v.file] and v.line == line then
      table.insert(rows, i)
    end
  end
  return rows
end

local function follow(src)
  local state = shown[src]
  if not state or not vim.api.nvim_buf_is_valid(state.view) then
    return
  end
  vim.api.nvim_buf_clear_namespace(state.view, ns, 0, -1)
  local win = vim.fn.bufwinid(src)
  if win == -1 then
    return
  end
  local rows = M.rows_for(state, vim.api.nvim_win_get_cursor(win)[1])
  for _, r in ipairs(rows) do
    local text = state.data.view[r].text
    vim.api.nvim_buf_set_extmark(state.view, ns, r - 1, 0, {
      end_row = r - 1, end_col = #text, hl_group = 'WeavasmLine', hl_eol = true,
    })
  end
  if rows[1] and vim.api.nvim_win_is_valid(state.win) and vim.api.nvim_win_get_buf(state.win) == state.view then
    vim.api.nvim_win_set_cursor(state.win, { rows[1], 0 })
    vim.api.nvim_win_call(state.win, function()
      vim.cmd('normal! zz')
    end)
  end
end

--- Enter in a view: the source line of the line under the cursor.
function M.go_to_source(src)
  local state = shown[src]
  if not state then
    return
  end
  local v = state.data.view[vim.api.nvim_win_get_cursor(0)[1]]
  if not v or tool.is_null(v.file) then
    return say('weavasm: no source line here')
  end
  local path = real(state.data.files[v.file + 1].path, state.cwd)
  local win = vim.fn.bufwinid(src)
  if win == -1 then
    vim.cmd('wincmd p')
  else
    vim.api.nvim_set_current_win(win)
  end
  if real(vim.api.nvim_buf_get_name(0), state.cwd) ~= path then
    vim.cmd('edit ' .. vim.fn.fnameescape(path))
  end
  vim.api.nvim_win_set_cursor(0, { math.min(v.line, vim.api.nvim_buf_line_count(0)), 0 })
end

local function view_buffer(src, state)
  if state and vim.api.nvim_buf_is_valid(state.view) then
    return state.view
  end
  local buf = vim.api.nvim_create_buf(false, true)
  vim.api.nvim_buf_set_option(buf, 'bufhidden', 'hide')
  vim.api.nvim_buf_set_option(buf, 'filetype', 'asm')
  vim.api.nvim_buf_set_name(buf, 'weavasm://' .. vim.api.nvim_buf_get_name(src))
  vim.keymap.set('n', '<CR>', function()
    M.go_to_source(src)
  end, { buffer = buf, desc = 'weavasm: go to the source line' })
  return buf
end

local function present(src, data, cwd)
  local old = shown[src]
  local state = { view = view_buffer(src, old), data = data, cwd = cwd, mine = {} }
  local file = real(vim.api.nvim_buf_get_name(src), cwd)
  for k, f in ipairs(data.files) do
    if not tool.is_null(f.path) and real(f.path, cwd) == file then
      state.mine[k - 1] = true
    end
  end
  local lines = {}
  for _, v in ipairs(data.view) do
    table.insert(lines, v.text)
  end
  vim.api.nvim_buf_set_option(state.view, 'modifiable', true)
  vim.api.nvim_buf_set_lines(state.view, 0, -1, false, lines)
  vim.api.nvim_buf_set_option(state.view, 'modifiable', false)
  local here = vim.api.nvim_get_current_win()
  state.win = old and old.win
  if not (state.win and vim.api.nvim_win_is_valid(state.win)) then
    vim.cmd('botright vsplit')
    state.win = vim.api.nvim_get_current_win()
  end
  vim.api.nvim_win_set_buf(state.win, state.view)
  vim.api.nvim_win_set_option(state.win, 'wrap', false)
  vim.api.nvim_set_current_win(here)
  shown[src] = state
  local group = vim.api.nvim_create_augroup('weavasm_follow_' .. src, { clear = true })
  vim.api.nvim_create_autocmd({ 'CursorMoved', 'CursorMovedI' }, {
    group = group, buffer = src, callback = function() follow(src) end,
  })
  vim.api.nvim_create_autocmd('BufWipeout', {
    group = group, buffer = src, callback = function() shown[src] = nil end,
  })
  follow(src)
end

function M.show()
  local src = vim.api.nvim_get_current_buf()
  local file = vim.api.nvim_buf_get_name(src)
  if file == '' then
    return say('weavasm: this buffer has no file')
  end
  file = vim.fn.fnamemodify(file, ':p')
  local db = database.find(file)
  if not db then
    return say('weavasm: no compile_commands.json above ' .. file .. ' or in a build/ there')
  end
  local line = vim.api.nvim_win_get_cursor(0)[1]
  local argv = { M.config.cmd }
  vim.list_extend(argv, M.config.args)
  vim.list_extend(argv, { '-p', db, file, '--at', file .. ':' .. line, '--view', '--json=-' })
  local cwd = vim.fn.fnamemodify(db, ':p')
  asked[src] = (asked[src] or 0) + 1
  local mine = asked[src]
  tool.run(argv, cwd, function(data, message)
    if asked[src] ~= mine or not vim.api.nvim_buf_is_valid(src) then
      return
    end
    if not data then
      return say(message)
    end
    if #data.functions == 0 then
      return say('weavasm: no function has code at ' .. file .. ':' .. line)
    end
    present(src, data, cwd)
  end)
end

function M.close()
  local src = vim.api.nvim_get_current_buf()
  local state = shown[src]
  if state and vim.api.nvim_win_is_valid(state.win) then
    vim.api.nvim_win_close(state.win, true)
  end
  shown[src] = nil
end

--- For tests: the state of a source buffer's view.
function M.state(src)
  return shown[src]
end

M.namespace = ns

return M
