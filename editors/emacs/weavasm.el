;;; weavasm.el --- The instructions of the function at point, by weavasm -*- lexical-binding: t -*-

;; Copyright (C) The weavasm developers
;; Author: The weavasm developers <weavasm@example.org>
;; Version: 1.0.0
;; Package-Requires: ((emacs "28.1"))
;; Keywords: languages, tools, c
;; URL: https://example.org/weavasm
;; SPDX-License-Identifier: MIT

;;; Commentary:

;; `weavasm-show' opens a window with weavasm's view of the function at
;; point: its instructions under their source lines, compiled with the
;; build's own flags (weavasm -p, the compile_commands.json found above the
;; file or in a build/ directory there).  `weavasm-follow-mode', which
;; `weavasm-show' turns on, highlights the instructions of the line at point
;; as point moves; RET on an instruction in the view goes to its source
;; line.  `weavasm-show' again (after a save, say) shows the view anew.
;;
;; Everything shown and followed comes from the tool's JSON (--at FILE:LINE
;; --view --json=-): the view's text, and for each of its lines the listing
;; line and source line it stands for.  A failure of the tool is one
;; message.

;;; Code:

(require 'json)
(require 'subr-x)

(defgroup weavasm nil
  "The instructions of the function at point, by weavasm."
  :group 'tools
  :prefix "weavasm-")

(defcustom weavasm-program "weavasm"
  "The weavasm program."
  :type 'string)

(defcustom weavasm-arguments nil
  "Options given to weavasm before the others, such as (\"--cache=off\")."
  :type '(repeat string))

(defface weavasm-line '((t :inherit highlight :extend t))
  "The instructions of the source line at point, in the view.")

(defconst weavasm-json-version 1
  "The version of weavasm's JSON this package reads.")

(defvar-local weavasm--state nil
  "In a source buffer: its view, as a plist.
:view the view's buffer, :data the tool's JSON (alists and vectors),
:dir the directory the tool ran in, :mine the positions of the file table's
records that are this buffer's file.")

(defvar-local weavasm--source nil
  "In a view buffer: the source buffer it shows.")

(defvar-local weavasm--overlays nil
  "In a view buffer: the overlays of the lines highlighted.")

(defvar-local weavasm--asked 0
  "In a source buffer: the number of the last request, whose answer is shown.")

(defun weavasm-find-database (file)
  "The directory for -p of FILE: where compile_commands.json is, or nil.
It is looked for in FILE's directory and each one above it, and in a
build/ directory in each."
  (let ((dir (file-name-directory (expand-file-name file)))
        found)
    (while (and dir (not found))
      (cond ((file-readable-p (expand-file-name "compile_commands.json" dir))
             (setq found dir))
            ((file-readable-p (expand-file-name "build/compile_commands.json" dir))
             (setq found (expand-file-name "build/" dir))))
      (let ((up (file-name-directory (directory-file-name dir))))
        (setq dir (unless (equal up dir) up))))
    found))

(defun weavasm--null-p (v)
  "Whether V is JSON's null."
  (or (null v) (eq v :null)))

(defun weavasm--true-name (path dir)
  "PATH, relative to DIR when relative, with links and dots resolved."
  (file-truename (expand-file-name path dir)))

(defun weavasm--rows-for (state line)
  "The view's rows (from 1) whose instructions come from LINE of the file.
STATE is a source buffer's `weavasm--state'."
  (let ((view (alist-get 'view (plist-get state :data)))
        (mine (plist-get state :mine))
        rows)
    (dotimes (i (length view))
      (let ((v (aref view i)))
        (when (and (not (weavasm--null-p (alist-get 'asm v)))
                   (not (weavasm--null-p (alist-get 'file v)))
                   (memq (alist-get 'file v) mine)
                   (eql (alist-get 'line v) line))
          (push (1+ i) rows))))
    (nreverse rows)))

(defun weavasm--highlight ()
  "Highlight the instructions of the line at point in this buffer's view."
  (when-let* ((state weavasm--state)
              (view (plist-get state :view))
              ((buffer-live-p view)))
    (let ((rows (weavasm--rows-for state (line-number-at-pos))))
      (with-current-buffer view
        (mapc #'delete-overlay weavasm--overlays)
        (setq weavasm--overlays nil)
        (save-excursion
          (dolist (row rows)
            (goto-char (point-min))
            (forward-line (1- row))
            (let ((o (make-overlay (line-beginning-position) (1+ (line-end-position)))))
              (overlay-put o 'face 'weavasm-line)
              (overlay-put o 'weavasm t)
              (push o weavasm--overlays)))))
      (when-let ((rows)
                 (win (get-buffer-window view t)))
        (with-selected-window win
          (goto-char (point-min))
          (forward-line (1- (car rows)))
          (recenter))))))

(define-minor-mode weavasm-follow-mode
  "Highlight, in weavasm's view, the instructions of the line at point."
  :lighter " Weavasm"
  (if weavasm-follow-mode
      (add-hook 'post-command-hook #'weavasm--highlight nil t)
    (remove-hook 'post-command-hook #'weavasm--highlight t)))

(defvar weavasm-view-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "RET") #'weavasm-goto-source)
    map)
  "Keys of weavasm's view.")

(define-derived-mode weavasm-view-mode special-mode "Weavasm"
  "Weavasm's view of a function: RET goes to an instruction's source line."
  (setq truncate-lines t))

(defun weavasm-goto-source ()
  "Go to the source line of the view's line at point."
  (interactive)
  (let* ((source weavasm--source)
         (state (and (buffer-live-p source) (buffer-local-value 'weavasm--state source)))
         (data (plist-get state :data))
         (v (and data (let ((view (alist-get 'view data))
                            (row (1- (line-number-at-pos))))
                        (and (< row (length view)) (aref view row))))))
    (if (or (null v) (weavasm--null-p (alist-get 'file v)))
        (message "weavasm: no source line here")
      (let* ((record (aref (alist-get 'files data) (alist-get 'file v)))
             (path (weavasm--true-name (alist-get 'path record) (plist-get state :dir)))
             (win (get-buffer-window source)))
        (if win (select-window win) (other-window 1))
        (unless (and (buffer-file-name) (equal (file-truename (buffer-file-name)) path))
          (find-file path))
        (goto-char (point-min))
        (forward-line (1- (alist-get 'line v)))))))

(defun weavasm--present (source data dir)
  "Show DATA, the tool's JSON run in DIR, as SOURCE's view."
  (with-current-buffer source
    (let* ((old weavasm--state)
           (view (or (and (buffer-live-p (plist-get old :view)) (plist-get old :view))
                     (generate-new-buffer (format "*weavasm %s*" (buffer-name source)))))
           (file (file-truename (buffer-file-name)))
           (files (alist-get 'files data))
           mine)
      (dotimes (k (length files))
        (let ((path (alist-get 'path (aref files k))))
          (when (and (not (weavasm--null-p path)) (equal (weavasm--true-name path dir) file))
            (push k mine))))
      (with-current-buffer view
        (let ((inhibit-read-only t))
          (weavasm-view-mode)
          (erase-buffer)
          (mapc (lambda (v) (insert (alist-get 'text v) "\n")) (alist-get 'view data))
          (goto-char (point-min)))
        (setq weavasm--source source
              weavasm--overlays nil))
      (setq weavasm--state (list :view view :data data :dir dir :mine mine))
      (unless (get-buffer-window view)
        (display-buffer view '((display-buffer-reuse-window display-buffer-in-direction)
                               (direction . right))))
      (weavasm-follow-mode 1)
      (weavasm--highlight))))

(defun weavasm--run (args dir done)
  "Run the tool with ARGS in DIR; call DONE with its JSON or nil and a message."
  (let* ((out (generate-new-buffer " *weavasm-out*"))
         (err (generate-new-buffer " *weavasm-err*"))
         (default-directory dir))
    (condition-case e
        (make-process
         :name "weavasm" :buffer out :stderr err :noquery t :connection-type 'pipe
         :command (append (list weavasm-program) weavasm-arguments args)
         :sentinel
         (lambda (process _event)
           (unless (process-live-p process)
             (let ((code (process-exit-status process))
                   (said (with-current-buffer err (string-trim (buffer-string))))
                   (text (with-current-buffer out (buffer-string))))
               (kill-buffer out)
               (when (buffer-live-p err) (kill-buffer err))
               (if (/= code 0)
                   (funcall done nil (if (string-empty-p said) (format "weavasm: exit status %d" code) said))
                 (let ((data (condition-case nil
                                 (json-parse-string text :object-type 'alist :array-type 'array
                                                    :null-object :null :false-object nil)
                               (error nil))))
                   (cond ((null data) (funcall done nil "weavasm: its output is not JSON"))
                         ((not (eql (alist-get 'version data) weavasm-json-version))
                          (funcall done nil (format "weavasm: JSON version %s, this package reads %d"
                                                    (alist-get 'version data) weavasm-json-version)))
                         (t (funcall done data nil)))))))))
      (error
       (kill-buffer out)
       (kill-buffer err)
       (funcall done nil (format "weavasm: cannot run %s: %s" weavasm-program (error-message-string e)))))))

;;;###autoload
(defun weavasm-show ()
  "Show weavasm's view of the function at point, and follow point in it."
  (interactive)
  (let* ((file (buffer-file-name))
         (source (current-buffer))
         (db (and file (weavasm-find-database file))))
    (cond
     ((null file) (message "weavasm: this buffer has no file"))
     ((null db) (message "weavasm: no compile_commands.json above %s or in a build/ there" file))
     (t
      (let* ((file (expand-file-name file))
             (line (line-number-at-pos))
             (asked (setq weavasm--asked (1+ weavasm--asked))))
        (weavasm--run
         (list "-p" (directory-file-name db) file "--at" (format "%s:%d" file line) "--view" "--json=-")
         db
         (lambda (data message)
           (when (and (buffer-live-p source) (eql asked (buffer-local-value 'weavasm--asked source)))
             (cond (message (message "%s" message))
                   ((zerop (length (alist-get 'functions data)))
                    (message "weavasm: no function has code at %s:%d" file line))
                   (t (weavasm--present source data db)))))))))))

(provide 'weavasm)
;;; weavasm.el ends here
