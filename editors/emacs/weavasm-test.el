;;; weavasm-test.el --- ERT tests of weavasm.el -*- lexical-binding: t -*-

;;; Commentary:

;; emacs --batch -Q -L editors/emacs -l ert -l weavasm.el -l weavasm-test.el \
;;   -f ert-run-tests-batch-and-exit
;;
;; `weavasm-test-in-the-editor' drives the package as a user would, on the
;; project tests/e2e/editors_test.sh makes (its environment names the
;; project, the tool and what the tool itself says); without that
;; environment it is skipped.  The others need no tool: a script stands in
;; for it where one is run.

;;; Code:

(require 'ert)
(require 'cl-lib)
(require 'weavasm)

(defun weavasm-test--wait (done &optional seconds)
  "Runs the processes until DONE gives non-nil, or SECONDS (20) pass."
  (let ((until (+ (float-time) (or seconds 20))))
    (while (and (not (funcall done)) (< (float-time) until))
      (accept-process-output nil 0.05))
    (funcall done)))

(defmacro weavasm-test--messages (&rest body)
  "Runs BODY; the messages it says, newest first."
  `(let ((said nil))
     (cl-letf (((symbol-function 'message)
                (lambda (format &rest args) (push (apply #'format format args) said))))
       ,@body)
     said))

(defun weavasm-test--scratch ()
  "A new directory; the caller removes it."
  (make-temp-file "weavasm-test" t))

(defun weavasm-test--fake (dir script)
  "A stand-in for the tool in DIR running the shell SCRIPT."
  (let ((name (expand-file-name "fake-weavasm" dir)))
    (with-temp-file name (insert "#!/bin/sh\n" script "\n"))
    (set-file-modes name #o755)
    name))

(ert-deftest weavasm-test-database-is-found-above-or-in-build ()
  (let* ((top (weavasm-test--scratch))
         (src (expand-file-name "a/b/x.c" top)))
    (unwind-protect
        (progn
          (make-directory (file-name-directory src) t)
          (should-not (weavasm-find-database src))
          (make-directory (expand-file-name "build" top))
          (write-region "[]" nil (expand-file-name "build/compile_commands.json" top))
          (should (equal (weavasm-find-database src) (file-name-as-directory (expand-file-name "build" top))))
          (write-region "[]" nil (expand-file-name "a/compile_commands.json" top))
          (should (equal (weavasm-find-database src) (file-name-as-directory (expand-file-name "a" top)))))
      (delete-directory top t))))

(ert-deftest weavasm-test-rows-are-the-instructions-of-the-line ()
  ;; Headings (no listing line) and other files' instructions are not
  ;; the line's; rows count from 1.
  (let* ((view (vector '((text . "# title") (asm . :null) (file . :null) (line . :null))
                       '((text . "# x.c:3: f();") (asm . :null) (file . 0) (line . 3))
                       '((text . "\tcall f") (asm . 7) (file . 0) (line . 3))
                       '((text . "\tnop") (asm . 8) (file . 1) (line . 3))
                       '((text . "\tret") (asm . 9) (file . 0) (line . 4))
                       '((text . "\tleave") (asm . 12) (file . 0) (line . 3))))
         (state (list :data (list (cons 'view view)) :mine '(0))))
    (should (equal (weavasm--rows-for state 3) '(3 6)))
    (should (equal (weavasm--rows-for state 4) '(5)))
    (should (equal (weavasm--rows-for state 5) nil))))

(ert-deftest weavasm-test-a-failure-is-one-message ()
  (let* ((top (weavasm-test--scratch))
         (src (expand-file-name "x.c" top))
         (weavasm-program (weavasm-test--fake top "echo 'x.c:1: error: no' >&2; echo 'error: x.c: the listing compile failed (status 1)' >&2; exit 1")))
    (unwind-protect
        (progn
          (write-region "[]" nil (expand-file-name "compile_commands.json" top))
          (write-region "int x;\n" nil src)
          (with-current-buffer (find-file-noselect src)
            (let ((said (weavasm-test--messages
                         (weavasm-show)
                         (weavasm-test--wait (lambda () said)))))
              (should (equal said '("x.c:1: error: no\nerror: x.c: the listing compile failed (status 1)"))))
            (should-not weavasm--state)
            (kill-buffer)))
      (delete-directory top t))))

(ert-deftest weavasm-test-another-json-version-is-refused ()
  (let* ((top (weavasm-test--scratch))
         (src (expand-file-name "x.c" top))
         (weavasm-program (weavasm-test--fake top "echo '{\"version\":2}'")))
    (unwind-protect
        (progn
          (write-region "[]" nil (expand-file-name "compile_commands.json" top))
          (write-region "int x;\n" nil src)
          (with-current-buffer (find-file-noselect src)
            (let ((said (weavasm-test--messages
                         (weavasm-show)
                         (weavasm-test--wait (lambda () said)))))
              (should (equal said '("weavasm: JSON version 2, this package reads 1"))))
            (kill-buffer)))
      (delete-directory top t))))

(defun weavasm-test--read-json (file)
  "The JSON in FILE."
  (with-temp-buffer
    (insert-file-contents file)
    (json-parse-buffer :object-type 'alist :array-type 'array :null-object :null :false-object nil)))

(defun weavasm-test--lines (buffer)
  "BUFFER's lines, without the newline after the last."
  (with-current-buffer buffer
    (split-string (string-remove-suffix "\n" (buffer-string)) "\n")))

(ert-deftest weavasm-test-in-the-editor ()
  (skip-unless (getenv "WEAVASM_TEST_PROJECT"))
  (let* ((weavasm-program (getenv "WEAVASM"))
         (source (getenv "SOURCE"))
         (original (with-temp-buffer (insert-file-contents source) (buffer-string)))
         (buffer (find-file-noselect source)))
    (unwind-protect
        (progn
          (switch-to-buffer buffer)
          (delete-other-windows)
          (goto-char (point-min))
          (forward-line (1- (string-to-number (getenv "SHOW_LINE"))))
          (weavasm-show)
          (should (weavasm-test--wait (lambda () weavasm--state)))
          (should (eq (current-buffer) buffer))
          (let* ((view (plist-get weavasm--state :view))
                 (rows-of-asm (make-hash-table)))
            ;; The view's lines are the tool's own view.
            (should (equal (weavasm-test--lines view)
                           (weavasm-test--lines (find-file-noselect (getenv "VIEW")))))
            (should (get-buffer-window view))
            (let ((v (alist-get 'view (weavasm-test--read-json (getenv "VIEW_JSON")))))
              (dotimes (i (length v))
                (unless (eq (alist-get 'asm (aref v i)) :null)
                  (puthash (alist-get 'asm (aref v i)) (1+ i) rows-of-asm))))
            ;; Point moved to three lines, by a command: the highlighted
            ;; lines are --at's.
            (dolist (line (split-string (getenv "FOLLOW_LINES")))
              (let ((n (string-to-number line)))
                (goto-char (point-min))
                (forward-line (- n 2))
                (execute-kbd-macro (kbd "C-n"))
                (should (= (line-number-at-pos) n))
                (let ((want (sort (mapcar (lambda (l) (gethash (alist-get 'asm l) rows-of-asm))
                                          (alist-get 'lines (weavasm-test--read-json
                                                             (concat (getenv "AT_PREFIX") line ".json"))))
                                  #'<))
                      (got (with-current-buffer view
                             (sort (mapcar (lambda (o) (line-number-at-pos (overlay-start o)))
                                           (cl-remove-if-not (lambda (o) (overlay-get o 'weavasm))
                                                             (overlays-in (point-min) (point-max))))
                                   #'<))))
                  (should want)
                  (should (equal got want))
                  (should (= (with-selected-window (get-buffer-window view) (line-number-at-pos))
                             (car want))))))
            ;; RET on an instruction: point goes to its source line.
            (select-window (get-buffer-window view))
            (goto-char (point-min))
            (forward-line (1- (string-to-number (getenv "JUMP_ROW"))))
            (execute-kbd-macro (kbd "RET"))
            (should (eq (current-buffer) buffer))
            (should (= (line-number-at-pos) (string-to-number (getenv "JUMP_LINE"))))
            ;; Edited, saved and shown again: the view is the new one.
            (let ((before weavasm--state)
                  (n (string-to-number (getenv "EDIT_LINE"))))
              (goto-char (point-min))
              (forward-line (1- n))
              (delete-region (line-beginning-position) (line-end-position))
              (insert (getenv "EDIT_TEXT"))
              (save-buffer)
              (weavasm-show)
              (should (weavasm-test--wait (lambda () (not (eq weavasm--state before)))))
              (should (eq (plist-get weavasm--state :view) view))
              (should (with-current-buffer view
                        (save-excursion
                          (goto-char (point-min))
                          (search-forward (getenv "EDIT_SEEN") nil t)))))))
      (with-temp-file source (insert original))
      (with-current-buffer buffer (set-buffer-modified-p nil))
      (kill-buffer buffer))))

(provide 'weavasm-test)
;;; weavasm-test.el ends here
